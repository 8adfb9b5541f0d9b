#include "Library/ProjectStore.h"
#include "Library/PromptStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Model/LibrarySelection.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/BusyLoops.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "UI/Access/RowMenuKeeper.h"
#include "UI/Access/TreeRows.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

// A delete done from a row's menu takes the row; the keys land on a row
// beside it, and a screen reader hears that landing once: one focus on the
// landing row, no other row and no other control on the way. A walk over the
// screens Ctrl+1…4 reach, the skills' library and an SOP's steps deletes
// from every list and tree whose rows have a menu with a delete, on a busy
// machine, and listens to every focus a reader is told.
namespace {

using namespace tandrel::test;
QString rowText(const QModelIndex &index)
{
    const QVariant spoken = index.data(Qt::AccessibleTextRole);
    return spoken.isValid() && !spoken.toString().isEmpty() ? spoken.toString() : index.data().toString();
}

QString identity(const QModelIndex &row)
{
    const QVariant id = row.data(RowMenuKeeper::identityRole);
    return id.isValid() && !id.toString().isEmpty() ? id.toString() : rowText(row);
}

QString describe(const QAbstractItemView *view)
{
    QAccessibleInterface *accessible
        = QAccessible::queryAccessibleInterface(const_cast<QAbstractItemView *>(view));
    return QString::fromLatin1(view->metaObject()->className()) + QStringLiteral(" '")
        + (accessible ? accessible->text(QAccessible::Name) : QString()) + QLatin1Char('\'');
}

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

QList<QModelIndex> shownRows(QAbstractItemView *view)
{
    QList<QModelIndex> rows;
    auto *tree = qobject_cast<QTreeView *>(view);
    auto *list = qobject_cast<QListView *>(view);
    for (QModelIndex row = view->model()->index(0, 0, view->rootIndex()); row.isValid();
         row = tree ? tree->indexBelow(row) : row.siblingAtRow(row.row() + 1)) {
        if (!list || !list->isRowHidden(row.row()))
            rows << row;
    }
    return rows;
}

std::optional<QModelIndex> rowShowing(QAbstractItemView *view, const QString &key)
{
    for (const QModelIndex &row : shownRows(view)) {
        if (identity(row) == key)
            return row;
    }
    return std::nullopt;
}

bool destroys(const QString &text)
{
    static const QRegularExpression words(QStringLiteral("^(Delete|Remove|Discard|Erase|Uninstall)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return text.contains(words);
}

bool mayHaveAMenu(const QModelIndex &row)
{
    return (row.flags() & Qt::ItemIsEnabled) && (row.flags() & Qt::ItemIsSelectable)
        && !rowText(row).isEmpty();
}

class KeysCloseAndLandOnceAfterADeleteX11Test : public ActiveShellTest
{
protected:
    // The menu's items the arrows reach, in order.
    static QList<QAction *> menuItems(QMenu *menu)
    {
        QList<QAction *> items;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator() && action->isVisible())
                items << action;
        }
        return items;
    }

    // The keys on `row` of `view`, its menu opened with the Menu key.
    QPointer<QMenu> menuOn(QAbstractItemView *view, const QModelIndex &row)
    {
        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(row);
        view->scrollTo(row);
        // Choosing the row may show its screen, which may take the keys: they go back to the row.
        view->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(waitUntil([&] { return view->hasFocus() && view->currentIndex() == row; }, 10000));
        if (!pressKeys({ QStringLiteral("Menu") }))
            return nullptr;
        QPointer<QMenu> menu;
        const bool opened = waitUntil(
            [&] {
                menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                return menu && menu->isVisible() && menu->activeAction();
            },
            5000);
        return opened ? menu : nullptr;
    }

    // The first row of `view` whose menu has a delete: its identity and the item's place.
    std::optional<std::pair<QString, int>> rowWithADelete(QAbstractItemView *view)
    {
        for (const QModelIndex &row : shownRows(view)) {
            if (!mayHaveAMenu(row))
                continue;
            const QString key = identity(row);
            QPointer<QMenu> menu = menuOn(view, row);
            if (!menu)
                continue;
            const QList<QAction *> items = menuItems(menu);
            int place = -1;
            for (int item = 0; item < items.size(); ++item) {
                if (items.at(item)->isEnabled() && destroys(items.at(item)->text()))
                    place = item;
            }
            EXPECT_TRUE(pressKeys({ QStringLiteral("Escape") }));
            EXPECT_TRUE(waitUntil([&] { return !menu; }, 10000));
            if (place >= 0)
                return std::make_pair(key, place);
        }
        return std::nullopt;
    }

    // Deletes the row `key` of `view` by keys; what went wrong goes to `wrong`.
    void deleteAndListen(
        QAbstractItemView *view, const QString &key, int place, QStringList &wrong, QStringList &walked)
    {
        const std::optional<QModelIndex> row = rowShowing(view, key);
        if (!row) {
            wrong << describe(view) + QStringLiteral(": the row '") + key + QStringLiteral("' is gone");
            return;
        }
        const QString where = describe(view) + QStringLiteral(" row '") + rowText(*row) + QLatin1Char('\'');
        QPointer<QMenu> menu = menuOn(view, *row);
        if (!menu) {
            wrong << where + QStringLiteral(": no menu");
            return;
        }
        const QList<QAction *> items = menuItems(menu);
        const QString chosen = items.at(place)->text();
        for (int item = int(items.indexOf(menu->activeAction())) + 1; item <= place; ++item) {
            if (items.at(item)->isEnabled()) {
                ASSERT_TRUE(pressKeys({ QStringLiteral("Down") }));
            }
        }
        ASSERT_TRUE(pressKeys({ QStringLiteral("Return") }));
        ASSERT_TRUE(waitUntil([&] { return !menu; }, 10000));
        QPointer<QWidget> question;
        if (!waitUntil(
                [&] {
                    question = QApplication::activeModalWidget();
                    return question && question->isVisible() && question->isActiveWindow();
                },
                10000)) {
            wrong << where + QStringLiteral(", ") + chosen + QStringLiteral(": no question");
            return;
        }
        QAbstractButton *deed = nullptr;
        if (auto *box = qobject_cast<QMessageBox *>(question.data())) {
            for (QAbstractButton *button : box->buttons()) {
                if (box->buttonRole(button) == QMessageBox::DestructiveRole
                    || box->buttonRole(button) == QMessageBox::AcceptRole)
                    deed = button;
            }
        }
        ASSERT_NE(deed, nullptr) << where.toStdString();
        deed->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return deed->hasFocus(); }, 10000));
        // From the answer on: only the landing is heard.
        ASSERT_TRUE(listener.catchUp(question) || listener.catchUp(question));
        ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
        ASSERT_TRUE(waitUntil([&] { return !question || !question->isVisible(); }, 10000));
        const auto landed = [&] {
            QWidget *focus = QApplication::focusWidget();
            return !rowShowing(view, key) && view->window()->isActiveWindow()
                && !QApplication::activeModalWidget() && focus == view && view->currentIndex().isValid();
        };
        if (!waitUntil(landed, 10000)) {
            QWidget *focus = QApplication::focusWidget();
            wrong << where + QStringLiteral(": the keys did not land on a row of the view, they are on ")
                    + (focus ? QString::fromLatin1(focus->metaObject()->className())
                             : QStringLiteral("nothing"));
            return;
        }
        // Whatever the delete set going (a list refilled, a screen shown) has run.
        ASSERT_TRUE(listener.heardUpToNow(view->window()) || listener.heardUpToNow(view->window()));
        ASSERT_TRUE(listener.heardUpToNow(view->window()) || listener.heardUpToNow(view->window()));
        QStringList heard;
        for (const AccessibleEvent &event : listener.events()) {
            if (event.detail1 == 1)
                heard << event.role + QStringLiteral(" '") + event.name + QLatin1Char('\'');
        }
        const QString landing = rowText(view->currentIndex());
        walked << where + QStringLiteral(", ") + chosen + QStringLiteral(": heard ")
                + heard.join(QStringLiteral(", "));
        if (heard.size() != 1 || !heard.first().endsWith(QLatin1Char('\'') + landing + QLatin1Char('\'')))
            wrong << where + QStringLiteral(", ") + chosen + QStringLiteral(": landed on '") + landing
                    + QStringLiteral("', heard ") + heard.join(QStringLiteral(", "));
    }

    AccessibleEventListener listener;
};

TEST_F(KeysCloseAndLandOnceAfterADeleteX11Test, EveryDeleteLandsOnARowHeardOnce)
{
    saveRefundHelperSkill();
    Skill second;
    second.metadata.slug = QStringLiteral("invoice-helper");
    second.metadata.name = QStringLiteral("Invoice helper");
    second.body = QStringLiteral("---\nname: invoice-helper\n---\n\n# Invoice helper\n");
    SkillStore::save(second);
    for (const char *name : { "Code review", "Bug triage", "Release notes" })
        PromptStore::create(
            QString::fromLatin1(name), QStringLiteral("# Prompt\n"), std::nullopt, std::nullopt);
    ProjectStore::createProject(QStringLiteral("Close the month"));
    writeFinishedRecording(QStringLiteral("20261214-091500-5e6f7a8b"), SessionKind::workflow,
        QDateTime::currentDateTimeUtc().addSecs(-1200), 60, QStringLiteral("Media small"));
    writeFinishedRecording(QStringLiteral("20261214-094500-2b3c4d5e"), SessionKind::feedback,
        QDateTime::currentDateTimeUtc().addSecs(-600), 60, QStringLiteral("Checkout review"));
    const Session sop = writeSOPRecording(QStringLiteral("20261214-093000-1a2b3c4d"),
        sopWithSteps(QStringLiteral("Refund an order"),
            { QStringLiteral("Open the order"), QStringLiteral("Press Refund"), QStringLiteral("Confirm") }));
    app.browser->library()->reload();
    // A busy machine: where focus passes through another control on its way,
    // the reader is told of it more often than on an idle one.
    const BusyLoops busy(std::max(1, QThread::idealThreadCount() / 2));

    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    QStringList walked;
    QStringList wrong;
    QSet<QAbstractItemView *> seen;
    for (int digit = 1; digit <= 5; ++digit) {
        if (digit == 5) {
            app.browser->library()->navigate(LibrarySelection::skillsLibrary());
        } else {
            ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+%1").arg(digit) }));
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                QWidget *screen = app.browser->detail()->currentScreen();
                return screen && screen->isVisible();
            },
            10000));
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
            // Sections shut: the first one opened, as Right does.
            for (const QModelIndex &row : shownRows(view)) {
                if (!row.data(TreeRows::expandableRole).toBool() || row.data(TreeRows::expandedRole).toBool())
                    continue;
                const qsizetype before = shownRows(view).size();
                view->setFocus(Qt::TabFocusReason);
                view->setCurrentIndex(row);
                ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }, 10000));
                ASSERT_TRUE(pressKeys({ QStringLiteral("Right") }));
                ASSERT_TRUE(waitUntil([&] { return shownRows(view).size() > before; }, 10000));
                break;
            }
            const std::optional<std::pair<QString, int>> found = rowWithADelete(view);
            if (!found)
                continue;
            deleteAndListen(view, found->first, found->second, wrong, walked);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
    // At least the library's tree, the prompts', the skills' and the steps' lists deleted from.
    for (const QString &deed : { QStringLiteral("Delete Prompt"), QStringLiteral("Delete Skill"),
             QStringLiteral("Delete Step"), QStringLiteral("Delete ") }) {
        EXPECT_TRUE(std::any_of(walked.begin(), walked.end(),
            [&](const QString &line) { return line.contains(QStringLiteral(", ") + deed); }))
            << deed.toStdString() << " was never tried; walked:\n"
            << walked.join('\n').toStdString();
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString() << "\nwalked:\n"
                                 << walked.join('\n').toStdString();
}

// Ctrl+1…4, from every screen to every other and to itself, on a busy
// machine: the keys go straight to the control they land on. A reader hears
// that control once and nothing on the way (a toolbar button the keys passed
// while one screen went and the next came, the control being left).
TEST_F(KeysCloseAndLandOnceAfterADeleteX11Test, EveryScreenKeyLandsWithNothingOnTheWay)
{
    saveRefundHelperSkill();
    PromptStore::create(
        QStringLiteral("Code review"), QStringLiteral("# Prompt\n"), std::nullopt, std::nullopt);
    writeFinishedRecording(QStringLiteral("20261214-091500-5e6f7a8b"), SessionKind::workflow,
        QDateTime::currentDateTimeUtc().addSecs(-1200), 60, QStringLiteral("Media small"));
    app.browser->library()->reload();
    const BusyLoops busy(std::max(1, QThread::idealThreadCount() / 2));
    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    QStringList wrong;
    QStringList walked;
    const int order[] = { 1, 2, 3, 4, 4, 1, 3, 2, 2, 4, 1, 1, 3 };
    for (const int digit : order) {
        ASSERT_TRUE(listener.catchUp(app.window) || listener.catchUp(app.window));
        QWidget *before = QApplication::focusWidget();
        ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+%1").arg(digit) }));
        QWidget *landed = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                QWidget *screen = app.browser->detail()->currentScreen();
                landed = QApplication::focusWidget();
                return screen && screen->isVisible() && landed && screen->isAncestorOf(landed)
                    && app.window->isActiveWindow();
            },
            10000))
            << "Ctrl+" << digit << " left the keys outside the screen";
        ASSERT_TRUE(listener.heardUpToNow(app.window) || listener.heardUpToNow(app.window));
        landed = QApplication::focusWidget();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(landed);
        QString landing = accessible ? accessible->text(QAccessible::Name) : QString();
        if (auto *view = qobject_cast<QAbstractItemView *>(landed); view && view->currentIndex().isValid())
            landing = rowText(view->currentIndex());
        QStringList heard;
        for (const AccessibleEvent &event : listener.events()) {
            if (event.detail1 == 1)
                heard << event.role + QStringLiteral(" '") + event.name + QLatin1Char('\'');
        }
        const QString where = QStringLiteral("Ctrl+%1 to %2").arg(digit).arg(landing);
        walked << where + QStringLiteral(": heard ") + heard.join(QStringLiteral(", "));
        // Pressed where the keys already were (a screen's key on its own
        // first control), nothing may be told at all.
        const bool stayed = landed == before;
        if (heard.size() > 1 || (heard.isEmpty() && !stayed)
            || (heard.size() == 1
                && !heard.first().endsWith(QLatin1Char('\'') + landing + QLatin1Char('\''))))
            wrong << where + QStringLiteral(": heard ") + heard.join(QStringLiteral(", "));
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString() << "\nwalked:\n"
                                 << walked.join('\n').toStdString();
}

} // namespace
