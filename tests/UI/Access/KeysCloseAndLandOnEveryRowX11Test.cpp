#include "Library/CompletedRecording.h"
#include "Library/PromptStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/ModalAnswers.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "Support/XServerAnswered.h"
#include "UI/Access/StatusLine.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/PromptListView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"

#include "../Skills/QuarantinedReview.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>

// Every list and tree that opens something when a row is clicked opens it
// from the keys too: Return on the row, or the arrows for a list whose pane
// follows its current row. The walk finds the views by itself (every item
// view on screen in each place it visits), so a view added later is held to
// it as well. And a row that goes away leaves the keys on one named row.
namespace {

using namespace tandrel::test;

QString rowText(const QModelIndex &index)
{
    const QString spoken = index.data(Qt::AccessibleTextRole).toString();
    return spoken.isEmpty() ? index.data(Qt::DisplayRole).toString() : spoken;
}

void rowsOf(const QAbstractItemView *view, const QModelIndex &parent, QStringList &into)
{
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        into << rowText(index);
        const auto *tree = qobject_cast<const QTreeView *>(view);
        if (tree && model->hasChildren(index) && tree->isExpanded(index))
            rowsOf(view, index, into);
    }
}

// What a window shows, apart from where the keys or the pointer are: the
// screen, the words of its fields, labels and buttons, and every row of its
// lists. Status lines are left out: they speak for themselves.
QString shown(QWidget *window, LibraryDetailView *detail)
{
    QStringList parts;
    parts << QString::number(reinterpret_cast<quintptr>(detail->currentScreen()), 16);
    const auto insideAStatus = [](QWidget *widget) {
        for (QWidget *up = widget; up; up = up->parentWidget()) {
            if (qobject_cast<StatusLine *>(up))
                return true;
        }
        return false;
    };
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible() || insideAStatus(widget))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            parts << QStringLiteral("label:") + label->text();
        else if (auto *field = qobject_cast<QLineEdit *>(widget))
            parts << QStringLiteral("field:") + field->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            parts << QStringLiteral("button:") + button->text();
        else if (auto *tabs = qobject_cast<QTabWidget *>(widget))
            parts << QStringLiteral("tab:") + QString::number(tabs->currentIndex());
        else if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
            QStringList rows;
            rowsOf(view, view->rootIndex(), rows);
            parts << QStringLiteral("rows:") + rows.join(QLatin1Char('|'));
        }
    }
    return parts.join(QLatin1Char('\n'));
}

class KeysCloseAndLandOnEveryRowX11Test : public ActiveShellTest
{
protected:
    LibraryModel *model() { return app.browser->library(); }

    // Everything the app has settled after a key or a click.
    static bool settle() { return waitForXServer() && deliverPostedEvents(); }

    bool clickRow(QAbstractItemView *view, const QModelIndex &index)
    {
        view->scrollTo(index);
        if (!settle())
            return false;
        const QRect rect = view->visualRect(index);
        const QPoint at = view->viewport()->mapToGlobal(rect.center());
        const bool clicked = QProcess::execute(QStringLiteral("xdotool"),
                                 { QStringLiteral("mousemove"), QString::number(at.x()),
                                     QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1") })
            == 0;
        return clicked && settle();
    }

    // One view: the keys either open what its rows are for, or its rows
    // open nothing on a click either. Empty when it holds; else what failed.
    QString walk(QAbstractItemView *view, const QString &place)
    {
        const QString what = place + QStringLiteral(": ")
            + QString::fromLatin1(view->metaObject()->className()) + QStringLiteral(" \"")
            + QAccessible::queryAccessibleInterface(view)->text(QAccessible::Name) + QLatin1Char('"');
        view->setFocus(Qt::TabFocusReason);
        if (!waitUntil([&] { return view->hasFocus(); }, 10000))
            return what + QStringLiteral(" never took the keys");
        LibraryDetailView *detail = app.browser->detail();
        QString before = shown(app.window, detail);
        if (!view->currentIndex().isValid()) {
            pressKeys({ QStringLiteral("Down") });
            if (!settle())
                return what + QStringLiteral(" kept the app busy");
            if (shown(app.window, detail) != before)
                return {}; // the pane follows the keys
        }
        for (int tries = 0; tries < 8; ++tries) {
            const QModelIndex current = view->currentIndex();
            if (!current.isValid())
                return {};
            const QString row = rowText(current);
            pressKeys({ QStringLiteral("Return") });
            if (!settle())
                return what + QStringLiteral(" kept the app busy");
            if (shown(app.window, detail) != before)
                return {};
            if (!clickRow(view, current))
                return what + QStringLiteral(": the row \"") + row
                    + QStringLiteral("\" could not be clicked");
            if (shown(app.window, detail) != before)
                return what + QStringLiteral(": a click on \"") + row
                    + QStringLiteral("\" opens something, Return on it opens nothing");
            view->setFocus(Qt::TabFocusReason);
            if (!waitUntil([&] { return view->hasFocus(); }, 10000))
                return what + QStringLiteral(" never took the keys back");
            pressKeys({ QStringLiteral("Down") });
            if (!settle())
                return what + QStringLiteral(" kept the app busy");
            if (shown(app.window, detail) != before)
                return {};
            if (view->currentIndex() == current)
                return {}; // the last row: nothing here opens anything
            before = shown(app.window, detail);
        }
        return {};
    }

    // Every item view on screen not walked yet.
    QStringList walkEveryView(const QString &place)
    {
        QStringList faults;
        for (QAbstractItemView *view : app.window->findChildren<QAbstractItemView *>()) {
            if (!view->isVisible() || !view->model() || view->model()->rowCount(view->rootIndex()) == 0
                || view->focusPolicy() == Qt::NoFocus || walked.contains(view))
                continue;
            walked.insert(view);
            ++views;
            const QString fault = walk(view, place);
            if (!fault.isEmpty())
                faults << fault;
        }
        return faults;
    }

    QSet<QAbstractItemView *> walked;
    int views = 0;
};

TEST_F(KeysCloseAndLandOnEveryRowX11Test, EveryRowAClickOpensTheKeysOpenToo)
{
    // A question the walk raises by chance is closed as a person would.
    ModalAnswers closing(QStringList { QStringLiteral("Escape") });
    saveRefundHelperSkill();
    Prompt favourite = PromptStore::create(
        QStringLiteral("Code review"), QStringLiteral("# Code review\n"), std::nullopt, std::nullopt);
    favourite.metadata.isFavourite = true;
    PromptStore::save(favourite);
    PromptStore::create(
        QStringLiteral("Release notes"), QStringLiteral("# Notes\n"), std::nullopt, std::nullopt);
    writeFixtureReview();
    const QString sopID = QStringLiteral("20261212-201500-5a6b7c8d");
    writeSOPRecording(sopID,
        sopWithSteps(QStringLiteral("Refund an order"),
            { QStringLiteral("Open the order"), QStringLiteral("Press Refund") }));
    model()->reload();
    ASSERT_TRUE(waitUntil([&] { return !model()->prompts().isEmpty() && !model()->skills().isEmpty(); }));

    QStringList faults;
    const std::pair<const char *, LibrarySelection> places[] = {
        { "Skills Library", LibrarySelection::skill(QStringLiteral("refund-helper")) },
        { "Prompts Library", LibrarySelection::promptsLibrary() },
        { "Install Skills", LibrarySelection::installTargets() },
        { "an SOP", LibrarySelection::session(sopID) },
    };
    for (const auto &[place, selection] : places) {
        SCOPED_TRACE(place);
        ASSERT_TRUE(waitUntil([&] { return model()->navigate(selection); }));
        ASSERT_TRUE(waitUntil([&] {
            QWidget *screen = app.browser->detail()->currentScreen();
            return screen && screen->isVisible() && deliverPostedEvents();
        }));
        faults << walkEveryView(QString::fromLatin1(place));
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    // The walk reached the sidebar, the skills and prompts lists, the
    // skill's files, the reviews and the SOP's steps.
    EXPECT_GE(views, 5);
    EXPECT_TRUE(closing.stuck().isEmpty()) << closing.stuck().join('\n').toStdString();
}

// The last prompt deleted from its row's menu: the keys stay in the list, on
// one row that says what it is and its count (never the heading above the
// prompts, whose words repeat a scope's), and a reader hears no other row.
TEST_F(KeysCloseAndLandOnEveryRowX11Test, ARowGoneLeavesTheKeysOnOneNamedRow)
{
    PromptStore::create(
        QStringLiteral("Code review"), QStringLiteral("# Code review\n"), std::nullopt, std::nullopt);
    model()->reload();
    ASSERT_TRUE(waitUntil([&] { return model()->prompts().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return model()->navigate(LibrarySelection::promptsLibrary()); }));
    QListWidget *list = app.browser->promptsHome()->list()->list();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->count() > 0; }));
    int promptRow = -1;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text() == QStringLiteral("Code review"))
            promptRow = row;
    }
    ASSERT_GE(promptRow, 0);
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }, 10000));
    list->setCurrentRow(promptRow, QItemSelectionModel::NoUpdate);

    AccessibleEventListener focusEvents;
    ASSERT_TRUE(focusEvents.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
    // "Delete Code review?" opens on Cancel: Tab to Delete Prompt, Space.
    ModalAnswers answers([](QWidget *dialog) { return qobject_cast<QMessageBox *>(dialog) != nullptr; },
        [&](QWidget *dialog) {
            pressKeys({ QStringLiteral("Tab") });
            // From the answer on, only what it makes is heard.
            focusEvents.heardUpToNow(dialog) || focusEvents.heardUpToNow(dialog);
            focusEvents.catchUp(dialog) || focusEvents.catchUp(dialog);
            pressKeys({ QStringLiteral("space") });
        });
    ASSERT_TRUE(pressKeys({ QStringLiteral("shift+F10") }));
    ASSERT_TRUE(
        waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 10000));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("Delete Prompt"))
            menu->setActiveAction(action);
    }
    ASSERT_TRUE(pressKeys({ QStringLiteral("Return") }));
    ASSERT_TRUE(waitUntil(
        [&] {
            return model()->prompts().isEmpty() && !answers.answered().isEmpty()
                && QApplication::activeModalWidget() == nullptr && list->hasFocus() && list->isActiveWindow();
        },
        20000));
    ASSERT_TRUE(focusEvents.heardUpToNow(app.window) || focusEvents.heardUpToNow(app.window));
    ASSERT_TRUE(focusEvents.heardUpToNow(app.window) || focusEvents.heardUpToNow(app.window));

    QStringList rows;
    for (int row = 0; row < list->count(); ++row)
        rows << list->item(row)->data(Qt::AccessibleTextRole).toString();
    QStringList heard;
    for (const AccessibleEvent &event : focusEvents.events()) {
        if (event.detail1 == 1)
            heard << event.role + QLatin1Char(':') + event.name;
    }
    const QString where = QStringLiteral("heard: ") + heard.join(QStringLiteral(", "))
        + QStringLiteral("; rows: ") + rows.join(QStringLiteral(", "));
    ASSERT_TRUE(list->currentItem() != nullptr) << where.toStdString();
    const QString current = list->currentItem()->data(Qt::AccessibleTextRole).toString();
    // Every row heard is the one the keys are on (a row already gone, read
    // as "invalid", is not spoken); never the heading or another row first.
    ASSERT_FALSE(heard.isEmpty()) << where.toStdString();
    for (const QString &one : heard) {
        EXPECT_TRUE(
            one.startsWith(QStringLiteral("invalid:")) || one == QStringLiteral("list item:") + current)
            << where.toStdString();
    }
    EXPECT_EQ(heard.last(), QStringLiteral("list item:") + current) << where.toStdString();
    EXPECT_TRUE(current.contains(QStringLiteral(" prompt"))) << "no count: " << where.toStdString();
    EXPECT_EQ(rows.count(current), 1) << "another row has the same words: " << where.toStdString();
    EXPECT_TRUE(answers.stuck().isEmpty()) << answers.stuck().join('\n').toStdString();
}

} // namespace
