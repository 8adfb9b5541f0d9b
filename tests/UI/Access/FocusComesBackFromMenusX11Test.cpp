#include "Library/PromptStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "UI/Access/TreeRows.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>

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

// A row a menu may be opened on: one with a name that the person can select.
bool mayHaveAMenu(const QModelIndex &row)
{
    return (row.flags() & Qt::ItemIsEnabled) && (row.flags() & Qt::ItemIsSelectable)
        && !rowText(row).isEmpty();
}

class FocusComesBackFromMenusX11Test : public ActiveShellTest
{
protected:
    // The key that opens the menu: the Menu key, or Shift+F10 as GTK has it.
    QString opener = QStringLiteral("Menu");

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
        if (!pressKeys({ opener }))
            return QStringLiteral("xdotool failed");
        QPointer<QWidget> menu;
        // A section's row has none: a short wait, then the next row.
        if (!waitUntil(
                [&] {
                    menu = QApplication::activePopupWidget();
                    return menu && menu->isVisible();
                },
                3000))
            return QString();
        if (auto *items = qobject_cast<QMenu *>(menu.data()); items && windowItems) {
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
        if (auto *items = qobject_cast<QMenu *>(menu.data());
            items && !waitUntil([&] { return !menu || items->activeAction(); }, 10000))
            return QStringLiteral("the menu opened with no item current");
        if (!listener.catchUp(menu) && !listener.catchUp(menu))
            return QStringLiteral("the listener fell behind");
        if (item >= 0) {
            for (int down = 0; down < item; ++down) {
                if (!pressKeys({ QStringLiteral("Down") }))
                    return QStringLiteral("xdotool failed");
            }
            if (!pressKeys({ QStringLiteral("Return") }))
                return QStringLiteral("xdotool failed");
            // A sheet or dialog, or a name edited in place (no window).
            QPointer<QWidget> opened;
            const bool windowCame = waitUntil(
                [&] {
                    opened = QApplication::activeWindow();
                    return opened && opened != view->window() && opened->isVisible() && !menu;
                },
                3000);
            if (!waitUntil([&] { return !menu; }, 10000))
                return QStringLiteral("the menu stayed after the choice");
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
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString() << "\nwalked:\n"
                                 << walked.join('\n').toStdString();
}

} // namespace
