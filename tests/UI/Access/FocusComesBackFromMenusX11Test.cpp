#include "Library/PromptStore.h"
#include "Model/LibraryModel.h"
#include "Model/LibrarySelection.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "UI/Access/RowMenuKeeper.h"
#include "UI/Access/TreeRows.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

// A context menu closed with Escape gives the keys back to the row it was
// opened on, and a screen reader hears that row, not the list or tree as a
// whole: the person would not know where they are. Opened, the menu has its
// first item current. A walk over every screen
// Ctrl+1…4 and the library reach opens the menu of every list and tree that
// has one, on its first row (the Menu key) and on its last (Shift+F10), and closes it again; then
// chooses each of its items that opens a window and closes that with Escape.
namespace {

using namespace tandrel::test;

// What a reader says for the row: its own spoken text, else its text.
QString rowText(const QModelIndex &index)
{
    const QVariant spoken = index.data(Qt::AccessibleTextRole);
    return spoken.isValid() && !spoken.toString().isEmpty() ? spoken.toString() : index.data().toString();
}

QString describe(const QAbstractItemView *view)
{
    QAccessibleInterface *accessible
        = QAccessible::queryAccessibleInterface(const_cast<QAbstractItemView *>(view));
    return QString::fromLatin1(view->metaObject()->className()) + QStringLiteral(" '")
        + (accessible ? accessible->text(QAccessible::Name) : QString()) + QLatin1Char('\'');
}

// The lists and trees a person can reach with Tab whose rows have a context menu.
QList<QAbstractItemView *> viewsWithMenus(QWidget *window)
{
    QList<QAbstractItemView *> views;
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
        if (view->isVisible() && view->isEnabled() && (view->focusPolicy() & Qt::TabFocus) && view->model()
            && view->contextMenuPolicy() == Qt::CustomContextMenu
            && view->model()->rowCount(view->rootIndex()) > 0)
            views << view;
    }
    return views;
}

// The rows shown, top to bottom.
QList<QModelIndex> shownRows(QAbstractItemView *view)
{
    QList<QModelIndex> rows;
    auto *tree = qobject_cast<QTreeView *>(view);
    for (QModelIndex row = view->model()->index(0, 0, view->rootIndex()); row.isValid();
         row = tree ? tree->indexBelow(row) : row.siblingAtRow(row.row() + 1)) {
        auto *list = qobject_cast<QListView *>(view);
        if (!list || !list->isRowHidden(row.row()))
            rows << row;
    }
    return rows;
}

// Items that leave the application's windows (another program, a terminal)
// or open a window of their own (those the first walk closes again).
bool actsInPlace(const QString &text)
{
    static const QRegularExpression leaves(QStringLiteral("^(Reveal|Open|Start|Show) "));
    static const QRegularExpression asksFirst(QStringLiteral("^(Rename|Attach|Edit) "));
    return !text.endsWith(QStringLiteral("…")) && !text.contains(leaves) && !text.contains(asksFirst);
}

// Items after which the row's thing is gone: asked about first, always.
bool destroys(const QString &text)
{
    static const QRegularExpression words(QStringLiteral("^(Delete|Remove|Discard|Erase|Uninstall)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return text.contains(words);
}

bool isAnnouncement(const AccessibleEvent &event)
{
    return event.type == QStringLiteral("object:state-changed:showing") && event.detail1 == 1
        && event.role == QStringLiteral("notification");
}

// A row a menu may be opened on: one with a name that the person can select.
bool mayHaveAMenu(const QModelIndex &row)
{
    return (row.flags() & Qt::ItemIsEnabled) && (row.flags() & Qt::ItemIsSelectable)
        && !rowText(row).isEmpty();
}

// Whether a context-menu request from the keys has reached `view` and been
// handled: a row's menu is shown while its request is delivered (as
// RowMenuKeeper has it), so a request handled with no menu up means the row
// has none. A request that never comes is a fault of its own, not a "none".
class MenuRequestSeen : public QObject
{
public:
    explicit MenuRequestSeen(QAbstractItemView *view)
        : m_view(view)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~MenuRequestSeen() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool handled() const { return m_handled; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ContextMenu && m_view
            && (watched == m_view || watched == m_view->viewport()))
            QTimer::singleShot(0, this, [this] { m_handled = true; });
        return false;
    }

private:
    QPointer<QAbstractItemView> m_view;
    bool m_handled = false;
};

// After `opener` on `view`: the menu it opened, or none where the request was
// handled without one; false when the request never reached the view.
bool menuFromKeys(QAbstractItemView *view, const QString &opener, QPointer<QMenu> &menu)
{
    MenuRequestSeen request(view);
    if (!pressKeys({ opener }))
        return false;
    return waitUntil(
        [&] {
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return (menu && menu->isVisible()) || (request.handled() && !QApplication::activePopupWidget());
        },
        10000);
}

// Every row menu is shown while its request is delivered: one shown later
// (a slow or deferred menu) would be taken for "no menu" and its view passed
// by. Named here instead, for the test to fail on.
class LateMenus : public QObject
{
public:
    LateMenus() { QCoreApplication::instance()->installEventFilter(this); }
    ~LateMenus() override { QCoreApplication::instance()->removeEventFilter(this); }
    const QStringList &shown() const { return m_late; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ContextMenu) {
            ++m_delivering;
            QTimer::singleShot(0, this, [this] { --m_delivering; });
        } else if (event->type() == QEvent::Show && m_delivering == 0) {
            auto *menu = qobject_cast<QMenu *>(watched);
            // A submenu opens from its menu, not from a request.
            if (menu && !qobject_cast<QMenu *>(menu->parentWidget())) {
                QStringList items;
                for (const QAction *action : menu->actions())
                    items << action->text();
                m_late << items.join(QStringLiteral(", "));
            }
        }
        return false;
    }

private:
    int m_delivering = 0;
    QStringList m_late;
};

// The windows shown now, menus and tips aside.
QSet<QWidget *> shownWindows()
{
    QSet<QWidget *> shown;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && !(top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip))
            shown.insert(top);
    }
    return shown;
}

class FocusComesBackFromMenusX11Test : public ActiveShellTest
{
protected:
    // The key that opens the menu: the Menu key, or Shift+F10 as GTK has it.
    QString opener = QStringLiteral("Menu");
    LateMenus late;

    // The menu of `view` opened on `row` with the Menu key and closed with
    // Escape; what a reader heard of the focus afterwards, or why it could not be.
    // Whether the opener opens a menu on any of `rows`.
    bool menuOpenedBy(
        QAbstractItemView *view, const QList<QModelIndex> &rows, AccessibleEventListener &listener)
    {
        for (const QModelIndex &row : rows) {
            QString expected;
            if (!menuClosedOn(view, row, listener, expected).isEmpty())
                return true;
        }
        return false;
    }

    // With `item` (its place among the menu's items the arrows reach), that
    // item is chosen instead, and the window it opens closed with Escape.
    // `windowItems` gets the places of the items that open a window ("…").
    QString menuClosedOn(QAbstractItemView *view, const QModelIndex &row, AccessibleEventListener &listener,
        QString &expected, int item = -1, QList<int> *windowItems = nullptr)
    {
        view->setFocus(Qt::TabFocusReason);
        if (!waitUntil([&] { return view->hasFocus(); }, 10000))
            return QStringLiteral("never had the keys");
        view->setCurrentIndex(row);
        view->scrollTo(row);
        if (!waitUntil([&] { return view->currentIndex() == row; }, 10000))
            return QStringLiteral("the row never became current");
        // Choosing the row may show its screen, which may take the keys: they go back to the row.
        view->setFocus(Qt::TabFocusReason);
        if (!waitUntil([&] { return view->hasFocus() && view->currentIndex() == row; }, 10000))
            return QStringLiteral("the keys did not stay on the row");
        expected = rowText(view->currentIndex());
        QPointer<QMenu> menu;
        if (!menuFromKeys(view, opener, menu))
            return QStringLiteral("%1 never reached the view").arg(opener);
        // A section's row has none: the next row.
        if (!menu)
            return QString();
        if (QMenu *items = menu.data(); items && windowItems) {
            int place = 0;
            for (QAction *action : items->actions()) {
                if (action->isSeparator() || !action->isVisible() || !action->isEnabled())
                    continue;
                // Those that ask first (a sheet, a name to edit); those that
                // only act, or open another program, are left.
                if ((action->text().endsWith(QStringLiteral("…"))
                        || action->text().contains(
                            QRegularExpression(QStringLiteral("^(Rename|Attach|Edit) "))))
                    && !action->text().contains(QRegularExpression(QStringLiteral("^(Reveal|Open)"))))
                    windowItems->append(place);
                ++place;
            }
        }
        // Opened from the keys, it has its first item current, as a menu bar's menu has.
        if (QMenu *items = menu.data(); items && !waitUntil([&] { return !menu || items->activeAction(); }, 10000))
            return QStringLiteral("the menu opened with no item current");
        if (!listener.catchUp(menu) && !listener.catchUp(menu))
            return QStringLiteral("the listener fell behind");
        if (item >= 0) {
            for (int down = 0; down < item; ++down) {
                if (!pressKeys({ QStringLiteral("Down") }))
                    return QStringLiteral("xdotool failed");
            }
            // The item has run (and what it posted on its way) once the menu
            // says which it was: then a sheet or dialog is shown, or a name is
            // edited in place (no window).
            const QSet<QWidget *> before = shownWindows();
            QObject ran;
            bool itemRan = false;
            QObject::connect(menu, &QMenu::triggered, &ran,
                [&] { QTimer::singleShot(0, &ran, [&] { itemRan = true; }); });
            if (!pressKeys({ QStringLiteral("Return") }))
                return QStringLiteral("xdotool failed");
            if (!waitUntil([&] { return itemRan; }, 10000))
                return QStringLiteral("the item chosen never ran");
            if (!waitUntil([&] { return !menu; }, 10000))
                return QStringLiteral("the menu stayed after the choice");
            QPointer<QWidget> opened;
            for (QWidget *shown : shownWindows()) {
                if (!before.contains(shown) && shown != view->window())
                    opened = shown;
            }
            const bool windowCame = opened;
            if (windowCame && !waitUntil([&] { return !opened || opened->isActiveWindow(); }, 10000))
                return QStringLiteral("the window the item opened never had the keys");
            QWidget *place = windowCame ? opened.data() : view->window();
            if (!listener.catchUp(place) && !listener.catchUp(place))
                return QStringLiteral("the listener fell behind");
            if (!pressKeys({ QStringLiteral("Escape") }))
                return QStringLiteral("xdotool failed");
            if (windowCame && !waitUntil([&] { return !opened || !opened->isVisible(); }, 10000))
                return QStringLiteral("Escape did not close ") + opened->windowTitle();
        } else if (!pressKeys({ QStringLiteral("Escape") })) {
            return QStringLiteral("xdotool failed");
        }
        if (!waitUntil([&] { return !menu || !menu->isVisible(); }, 10000))
            return QStringLiteral("the menu stayed");
        if (!waitUntil([&] { return view->hasFocus() && view->isActiveWindow(); }, 10000)) {
            QWidget *focus = QApplication::focusWidget();
            return QStringLiteral("the keys did not come back to the view, they are on ")
                + (focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nothing"));
        }
        if (!listener.heardUpToNow(view->window()) && !listener.heardUpToNow(view->window()))
            return QStringLiteral("the listener fell behind");
        QString last = QStringLiteral("nothing");
        for (const AccessibleEvent &event : listener.events()) {
            if (event.detail1 == 1)
                last = event.role + QStringLiteral(" '") + event.name + QLatin1Char('\'');
        }
        return last;
    }

    // What a row is: what its model says, else its words (a step's words
    // hold its number, which a move changes).
    static QString identity(const QModelIndex &row)
    {
        const QVariant id = row.data(RowMenuKeeper::identityRole);
        return id.isValid() && !id.toString().isEmpty() ? id.toString() : rowText(row);
    }

    // The row that is `key` now, if the view shows one.
    static std::optional<QModelIndex> rowShowing(QAbstractItemView *view, const QString &key)
    {
        for (const QModelIndex &row : shownRows(view)) {
            if (identity(row) == key)
                return row;
        }
        return std::nullopt;
    }

    // The menu's items, in order, those out of use too: their places stay
    // when a step moved puts Move Up in use.
    static QList<QAction *> menuItems(QMenu *menu)
    {
        QList<QAction *> items;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator() && action->isVisible())
                items << action;
        }
        return items;
    }

    static QStringList texts(const QList<QAction *> &items)
    {
        QStringList texts;
        for (const QAction *action : items)
            texts << action->text();
        return texts;
    }

    enum class Answer { cancel, accept };

    // The menu of the row showing `text`, opened with the Menu key, its item
    // at `place` chosen with the arrows and Return; a question it asks gets
    // `answer`, by keys. Then the keys must be back in the window, on that
    // row while it is there, as a reader hears them, and what the item did
    // spoken. `chosen` gets the item's text (none where the item is out of
    // use or says `unlessIt`), `gone` whether the row went. What went wrong
    // goes to `wrong`; false when the walk cannot go on.
    bool choose(QAbstractItemView *view, const QString &text, int place, Answer answer,
        AccessibleEventListener &listener, QString &chosen, bool &gone, QStringList &wrong,
        const QString &unlessIt = QString())
    {
        const std::optional<QModelIndex> row = rowShowing(view, text);
        const QString where
            = describe(view) + QStringLiteral(" row '") + (row ? rowText(*row) : text) + QLatin1Char('\'');
        if (!row) {
            wrong << where + QStringLiteral(": the row is not shown");
            return false;
        }
        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(*row);
        view->scrollTo(*row);
        view->setFocus(Qt::TabFocusReason);
        const auto onTheRow = [&] {
            return view->hasFocus() && view->isActiveWindow() && view->currentIndex().isValid()
                && identity(view->currentIndex()) == text;
        };
        if (!waitUntil(onTheRow, 10000)) {
            wrong << where + QStringLiteral(": the keys did not stay on the row");
            return false;
        }
        if (!listener.catchUp(view->window()) && !listener.catchUp(view->window())) {
            wrong << where + QStringLiteral(": the listener fell behind");
            return false;
        }
        if (!pressKeys({ QStringLiteral("Menu") }))
            return false;
        QPointer<QMenu> menu;
        if (!waitUntil(
                [&] {
                    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                    return menu && menu->isVisible();
                },
                10000)) {
            wrong << where + QStringLiteral(": the Menu key opened no menu");
            return false;
        }
        const QList<QAction *> items = menuItems(menu);
        if (place >= items.size()) {
            wrong << where + QStringLiteral(": the menu has no item %1 now").arg(place + 1);
            return false;
        }
        chosen = items.at(place)->text();
        // Out of use, or the same words as before (no toggle): closed, nothing chosen.
        if (!items.at(place)->isEnabled() || chosen == unlessIt) {
            chosen.clear();
            if (!pressKeys({ QStringLiteral("Escape") }))
                return false;
            return waitUntil([&] { return !menu; }, 10000);
        }
        const QString what = where + QStringLiteral(", ") + chosen;
        // Opened from the keys, the menu has an item current; the arrows go on
        // from it and pass over the items out of use.
        if (!waitUntil([&] { return !menu || menu->activeAction(); }, 10000) || !menu) {
            wrong << what + QStringLiteral(": the menu opened with no item current");
            return false;
        }
        for (int item = int(items.indexOf(menu->activeAction())) + 1; item <= place; ++item) {
            if (items.at(item)->isEnabled() && !pressKeys({ QStringLiteral("Down") }))
                return false;
        }
        if (!pressKeys({ QStringLiteral("Return") }))
            return false;
        if (!waitUntil([&] { return !menu; }, 10000)) {
            wrong << what + QStringLiteral(": the menu stayed");
            return false;
        }
        // Whatever cannot be undone asks first, the question the person meets
        // on every other way to the same deed.
        QPointer<QWidget> question;
        const auto asked = [&] {
            question = QApplication::activeModalWidget();
            return question && question->isVisible() && question->isActiveWindow();
        };
        bool cancelled = false;
        if (destroys(chosen)) {
            if (!waitUntil(asked, 10000)) {
                wrong << what + QStringLiteral(": done without a question");
            } else if (answer == Answer::cancel) {
                cancelled = true;
                if (!pressKeys({ QStringLiteral("Escape") }))
                    return false;
            } else {
                // The button that does the deed, reached with Tab as a person would.
                QAbstractButton *deed = nullptr;
                if (auto *box = qobject_cast<QMessageBox *>(question.data())) {
                    for (QAbstractButton *button : box->buttons()) {
                        if (box->buttonRole(button) == QMessageBox::DestructiveRole
                            || box->buttonRole(button) == QMessageBox::AcceptRole)
                            deed = button;
                    }
                }
                if (!deed) {
                    wrong << what + QStringLiteral(": the question has no button that does it");
                    return false;
                }
                for (int tab = 0; tab < 8 && !deed->hasFocus(); ++tab) {
                    QWidget *was = QApplication::focusWidget();
                    if (!pressKeys({ QStringLiteral("Tab") }))
                        return false;
                    if (!waitUntil([&] { return QApplication::focusWidget() != was; }, 10000))
                        break;
                }
                if (!deed->hasFocus()) {
                    wrong << what + QStringLiteral(": Tab never reached ") + deed->text();
                    return false;
                }
                if (!pressKeys({ QStringLiteral("space") }))
                    return false;
            }
            if (question && !waitUntil([&] { return !question || !question->isVisible(); }, 10000)) {
                wrong << what + QStringLiteral(": the question stayed");
                return false;
            }
        }
        // A delete done takes the row, maybe on the list's next refill.
        gone = destroys(chosen) && !cancelled;
        if (gone && !waitUntil([&] { return !rowShowing(view, text); }, 10000))
            wrong << what + QStringLiteral(": the row is still there");
        // The keys land on the row again, or, where it went, on a named
        // control of the same window: a row of the list where it has one.
        const auto landed = [&] {
            if (!view->window()->isActiveWindow() || QApplication::activeModalWidget())
                return false;
            if (!gone)
                return onTheRow();
            QWidget *focus = QApplication::focusWidget();
            if (!focus || focus->window() != view->window())
                return false;
            if (focus == view)
                return view->currentIndex().isValid();
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focus);
            return accessible && !accessible->text(QAccessible::Name).isEmpty();
        };
        if (!waitUntil(landed, 10000)) {
            QWidget *focus = QApplication::focusWidget();
            wrong << what
                    + QStringLiteral(": the keys did not come back%1, they are on %2 (row '%3')")
                          .arg(gone ? QString() : QStringLiteral(" to the row"),
                              focus ? QString::fromLatin1(focus->metaObject()->className())
                                    : QStringLiteral("nothing"),
                              view->currentIndex().isValid() ? rowText(view->currentIndex()) : QString());
            return !gone;
        }
        // What it did is heard; a question answered with Cancel did nothing.
        if (!cancelled) {
            const auto spoken = [&] {
                const QList<AccessibleEvent> events = listener.events();
                return std::any_of(events.begin(), events.end(), isAnnouncement);
            };
            if (!waitUntil(spoken, 12000))
                wrong << what + QStringLiteral(": nothing was spoken");
        }
        if (!listener.heardUpToNow(view->window()) && !listener.heardUpToNow(view->window())) {
            wrong << what + QStringLiteral(": the listener fell behind");
            return false;
        }
        if (!gone) {
            const QString heardAs = rowText(view->currentIndex());
            QString last = QStringLiteral("nothing");
            for (const AccessibleEvent &event : listener.events()) {
                if (event.type == QStringLiteral("object:state-changed:focused") && event.detail1 == 1)
                    last = event.role + QStringLiteral(" '") + event.name + QLatin1Char('\'');
            }
            if (!last.endsWith(QLatin1Char('\'') + heardAs + QLatin1Char('\'')))
                wrong << what + QStringLiteral(": the reader last heard ") + last;
        }
        return true;
    }
};

TEST_F(FocusComesBackFromMenusX11Test, EscapeFromARowsMenuIsHeardOnThatRow)
{
    saveRefundHelperSkill();
    PromptStore::create(
        QStringLiteral("Code review"), QStringLiteral("# Review\n"), std::nullopt, std::nullopt);
    PromptStore::create(
        QStringLiteral("Bug triage"), QStringLiteral("# Triage\n"), std::nullopt, std::nullopt);
    writeFinishedRecording(QStringLiteral("20261214-091500-5e6f7a8b"), SessionKind::sop,
        QDateTime::currentDateTimeUtc().addSecs(-1200), 60, QStringLiteral("Media small"));
    writeFinishedRecording(QStringLiteral("20261214-093000-1a2b3c4d"), SessionKind::sop,
        QDateTime::currentDateTimeUtc().addSecs(-900), 95, QStringLiteral("Media third"));
    app.browser->library()->reload();

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    QStringList walked;
    QStringList wrong;
    QSet<QAbstractItemView *> seen;
    int viewsWithAMenu = 0;
    for (int digit = 1; digit <= 4; ++digit) {
        ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+%1").arg(digit) }));
        QWidget *screen = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                screen = app.browser->detail()->currentScreen();
                QWidget *focus = QApplication::focusWidget();
                return screen && screen->isVisible() && focus && screen->isAncestorOf(focus);
            },
            10000));
        for (QAbstractItemView *view : viewsWithMenus(app.window)) {
            if (seen.contains(view))
                continue;
            seen.insert(view);
            // Sections shut: the first one opened, as Right does.
            for (const QModelIndex &row : shownRows(view)) {
                if (!row.data(TreeRows::expandableRole).toBool() || row.data(TreeRows::expandedRole).toBool())
                    continue;
                const qsizetype before = shownRows(view).size();
                view->setFocus(Qt::TabFocusReason);
                view->setCurrentIndex(row);
                ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }, 10000));
                ASSERT_TRUE(pressKeys({ QStringLiteral("Right") }));
                ASSERT_TRUE(waitUntil([&] { return shownRows(view).size() > before; }, 10000))
                    << describe(view).toStdString() << " did not open";
                break;
            }
            // The first row from the top and the first from the bottom that have a menu.
            QList<QModelIndex> candidates;
            for (const QModelIndex &row : shownRows(view)) {
                if (mayHaveAMenu(row))
                    candidates << row;
            }
            bool anyMenu = false;
            for (const bool fromTheTop : { true, false }) {
                opener = fromTheTop ? QStringLiteral("Menu") : QStringLiteral("shift+F10");
                // The rows the Menu key found a menu on have one for Shift+F10 as well.
                if (!fromTheTop && anyMenu && !menuOpenedBy(view, candidates, listener))
                    wrong << describe(view)
                            + QStringLiteral(": Shift+F10 opened no menu where the Menu key did");
                for (qsizetype step = 0; step < candidates.size(); ++step) {
                    const QModelIndex row = candidates.at(fromTheTop ? step : candidates.size() - 1 - step);
                    QString expected;
                    QList<int> windowItems;
                    const QString heard = menuClosedOn(view, row, listener, expected, -1, &windowItems);
                    if (heard.isEmpty())
                        continue;
                    anyMenu = true;
                    const QString where = describe(view) + QStringLiteral(" row '") + expected
                        + QStringLiteral("' by ") + opener;
                    walked << where;
                    if (!heard.endsWith(QLatin1Char('\'') + expected + QLatin1Char('\'')))
                        wrong << where + QStringLiteral(": heard ") + heard;
                    // Each window the menu opens, closed with Escape: back on the row too.
                    for (const int item : std::as_const(windowItems)) {
                        QString again;
                        const QString heardAfter = menuClosedOn(view, row, listener, again, item);
                        const QString whereItem
                            = where + QStringLiteral(", item ") + QString::number(item + 1);
                        walked << whereItem;
                        if (!heardAfter.endsWith(QLatin1Char('\'') + expected + QLatin1Char('\'')))
                            wrong << whereItem + QStringLiteral(": heard ") + heardAfter;
                    }
                    break;
                }
            }
            // (A view whose rows have no menu, as loose skills have none, is passed by.)
            if (anyMenu)
                ++viewsWithAMenu;
        }
    }
    // At least the library's tree and the prompts' list were walked.
    EXPECT_GE(viewsWithAMenu, 2) << walked.join('\n').toStdString();
    EXPECT_TRUE(late.shown().isEmpty()) << "menus shown after their request was handled: "
                                        << late.shown().join(" | ").toStdString();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString() << "\nwalked:\n"
                                 << walked.join('\n').toStdString();
}

// Every item of a row's menu that acts where it is (a favourite, a step
// moved, a delete) keeps the keys on that row, however the list is filled
// again after it, says what it did, and asks first where it cannot be
// undone. A walk over the screens Ctrl+1…4 reach, and an SOP's steps, tries
// each such item on the first row that has one, each toggle twice (on and
// off again), a delete cancelled and then done.
TEST_F(FocusComesBackFromMenusX11Test, EveryRowMenuItemKeepsTheRowAndIsHeard)
{
    saveRefundHelperSkill();
    PromptStore::create(
        QStringLiteral("Code review"), QStringLiteral("# Review\n"), std::nullopt, std::nullopt);
    PromptStore::create(
        QStringLiteral("Bug triage"), QStringLiteral("# Triage\n"), std::nullopt, std::nullopt);
    writeFinishedRecording(QStringLiteral("20261214-091500-5e6f7a8b"), SessionKind::workflow,
        QDateTime::currentDateTimeUtc().addSecs(-1200), 60, QStringLiteral("Media small"));
    const Session sop = writeSOPRecording(QStringLiteral("20261214-093000-1a2b3c4d"),
        sopWithSteps(QStringLiteral("Refund an order"),
            { QStringLiteral("Open the order"), QStringLiteral("Press Refund"), QStringLiteral("Confirm") }));
    app.browser->library()->reload();

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(),
        { QStringLiteral("object:state-changed:focused"), QStringLiteral("object:state-changed:showing") }));
    QStringList walked;
    QStringList wrong;
    QSet<QAbstractItemView *> seen;
    // The screens Ctrl+1…4 open, then the skills' library, which no key opens.
    for (int digit = 1; digit <= 5; ++digit) {
        if (digit == 5) {
            app.browser->library()->navigate(LibrarySelection::skillsLibrary());
            ASSERT_TRUE(waitUntil(
                [&] {
                    const QList<QAbstractItemView *> views = viewsWithMenus(app.window);
                    return std::any_of(views.begin(), views.end(),
                        [](QAbstractItemView *view) { return view->accessibleName() == "Skills"; });
                },
                10000));
        } else {
            ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+%1").arg(digit) }));
            QWidget *screen = nullptr;
            ASSERT_TRUE(waitUntil(
                [&] {
                    screen = app.browser->detail()->currentScreen();
                    QWidget *focus = QApplication::focusWidget();
                    return screen && screen->isVisible() && focus && screen->isAncestorOf(focus);
                },
                10000));
        }
        if (digit == 1) {
            // The SOP open, so its steps' list shows too.
            app.browser->library()->navigate(LibrarySelection::session(sop.id));
            ASSERT_TRUE(waitUntil(
                [&] {
                    const QList<QAbstractItemView *> views = viewsWithMenus(app.window);
                    return std::any_of(views.begin(), views.end(),
                        [](QAbstractItemView *view) { return view->accessibleName() == "SOP steps"; });
                },
                10000));
        }
        // A deed on one view may take another away (a recording deleted with its steps).
        // The sidebar last: its delete takes a recording and the screen showing it.
        QList<QPointer<QAbstractItemView>> views;
        for (QAbstractItemView *view : viewsWithMenus(app.window)) {
            if (view->accessibleName() == QStringLiteral("Library"))
                views.append(view);
            else
                views.prepend(view);
        }
        for (const QPointer<QAbstractItemView> &view : std::as_const(views)) {
            if (!view || !view->isVisible() || seen.contains(view))
                continue;
            seen.insert(view);
            for (const QModelIndex &row : shownRows(view)) {
                if (!row.data(TreeRows::expandableRole).toBool() || row.data(TreeRows::expandedRole).toBool())
                    continue;
                const qsizetype before = shownRows(view).size();
                view->setFocus(Qt::TabFocusReason);
                view->setCurrentIndex(row);
                ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }, 10000));
                ASSERT_TRUE(pressKeys({ QStringLiteral("Right") }));
                ASSERT_TRUE(waitUntil([&] { return shownRows(view).size() > before; }, 10000))
                    << describe(view).toStdString() << " did not open";
                break;
            }
            // The first row with an item that acts in place: the fixture's row.
            QString fixture;
            QStringList items;
            for (const QModelIndex &row : shownRows(view)) {
                if (!mayHaveAMenu(row))
                    continue;
                view->setFocus(Qt::TabFocusReason);
                view->setCurrentIndex(row);
                ASSERT_TRUE(
                    waitUntil([&] { return view->hasFocus() && view->currentIndex() == row; }, 10000));
                ASSERT_TRUE(listener.catchUp(view->window()) || listener.catchUp(view->window()));
                QPointer<QMenu> menu;
                ASSERT_TRUE(menuFromKeys(view, QStringLiteral("Menu"), menu))
                    << "the Menu key never reached " << describe(view).toStdString();
                // A section's row has none: the next row.
                if (!menu)
                    continue;
                const QStringList texts = FocusComesBackFromMenusX11Test::texts(menuItems(menu));
                ASSERT_TRUE(pressKeys({ QStringLiteral("Escape") }));
                ASSERT_TRUE(waitUntil([&] { return !menu; }, 10000));
                if (std::any_of(texts.begin(), texts.end(), actsInPlace)) {
                    fixture = identity(row);
                    items = texts;
                    break;
                }
            }
            if (fixture.isEmpty())
                continue;
            // Deeds that remove the row come last, cancelled first.
            QList<int> order;
            for (int place = 0; place < items.size(); ++place) {
                if (actsInPlace(items.at(place)) && !destroys(items.at(place)))
                    order << place;
            }
            for (int place = 0; place < items.size(); ++place) {
                if (actsInPlace(items.at(place)) && destroys(items.at(place)))
                    order << place << place;
            }
            bool cancelledOnce = false;
            for (const int place : std::as_const(order)) {
                const bool destroying = destroys(items.at(place));
                const Answer answer = destroying && !cancelledOnce ? Answer::cancel : Answer::accept;
                cancelledOnce = cancelledOnce || destroying;
                QString chosen;
                bool gone = false;
                if (!choose(view, fixture, place, answer, listener, chosen, gone, wrong))
                    break;
                if (chosen.isEmpty())
                    continue;
                walked << describe(view) + QStringLiteral(" '") + fixture + QStringLiteral("': ") + chosen;
                if (gone)
                    break;
                // A toggle ("Favourite", then "Unfavourite") is tried the other way too.
                if (!destroying) {
                    QString again;
                    if (!choose(view, fixture, place, Answer::accept, listener, again, gone, wrong, chosen))
                        break;
                    if (!again.isEmpty())
                        walked << describe(view) + QStringLiteral(" '") + fixture + QStringLiteral("': ")
                                + again;
                }
            }
        }
    }
    // At least the prompts' favourite and delete, the skills' and the steps' were tried.
    for (const QString &deed : { QStringLiteral("Favourite"), QStringLiteral("Unfavourite"),
             QStringLiteral("Delete Prompt"), QStringLiteral("Delete Skill"), QStringLiteral("Move Down") }) {
        EXPECT_TRUE(std::any_of(walked.begin(), walked.end(),
            [&](const QString &line) { return line.endsWith(QStringLiteral(": ") + deed); }))
            << deed.toStdString() << " was never tried; walked:\n"
            << walked.join('\n').toStdString();
    }
    EXPECT_TRUE(late.shown().isEmpty()) << "menus shown after their request was handled: "
                                        << late.shown().join(" | ").toStdString();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString() << "\nwalked:\n"
                                 << walked.join('\n').toStdString();
}

} // namespace
