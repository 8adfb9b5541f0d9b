#include "Library/PromptStore.h"
#include "Model/LibraryModel.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/ModalAnswers.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Storage/StorageRecordingList.h"
#include "UI/Storage/StorageRecordingRow.h"
#include "UI/Storage/StorageSettingsView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

// A question that destroys opens with the keys on the answer that keeps:
// one Return a person meant for the window under it deletes nothing. The
// walk finds the questions itself: every destructive item of every row menu
// on the four screens and in the library, and Storage's Delete Selected…,
// each answered with Return as it opens.
namespace {

using namespace tandrel::test;

const QRegularExpression destroys(
    QStringLiteral("^(delete|remove|discard|erase|clear|replace|move to trash)\\b"),
    QRegularExpression::CaseInsensitiveOption);

QString plain(QString text)
{
    return text.remove(QLatin1Char('&')).trimmed();
}

// The files under `root`, each by its path.
QSet<QString> filesUnder(const QString &root)
{
    QSet<QString> files;
    for (QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
        files.insert(it.next());
    return files;
}

// A row of `view` showing `text`, at any depth.
bool shows(QAbstractItemView *view, const QString &text)
{
    QAbstractItemModel *model = view ? view->model() : nullptr;
    if (!model || model->rowCount(view->rootIndex()) == 0)
        return false;
    return !model
                ->match(model->index(0, 0, view->rootIndex()), Qt::DisplayRole, text, 1,
                    Qt::MatchExactly | Qt::MatchRecursive)
                .isEmpty();
}

// A question a destructive item asked: where it was, and what it would destroy.
struct Destroyer
{
    int screen = 0;
    QPointer<QAbstractItemView> view;
    QString row;
    QString item;
    QString command;
};

class KeysCloseAndLandOnTheSafeAnswerX11Test : public ActiveShellTest
{
protected:
    // Every question answered with Return: what the keys started on, and what
    // Return chose. With `destroying`, the question is answered the other way:
    // the keys taken to the answer that destroys, and Space.
    ModalAnswers answers { [](QWidget *dialog) { return qobject_cast<QMessageBox *>(dialog) != nullptr; },
        [this](QWidget *dialog) { answer(static_cast<QMessageBox *>(dialog)); } };
    QStringList asked;
    QStringList wrong;
    QString command;
    bool destroying = false;
    QList<Destroyer> destroyers;

    // The answer that does the deed: neither the one Escape presses nor one that says no.
    static QAbstractButton *deedOf(QMessageBox *question)
    {
        for (QAbstractButton *button : question->buttons()) {
            const QMessageBox::ButtonRole role = question->buttonRole(button);
            if (button != question->escapeButton() && role != QMessageBox::RejectRole
                && role != QMessageBox::NoRole)
                return button;
        }
        return nullptr;
    }

    void answer(QMessageBox *question)
    {
        const QString where = command + QStringLiteral(" → \"") + question->text() + QLatin1Char('"');
        if (destroying) {
            QAbstractButton *deed = deedOf(question);
            if (!deed) {
                wrong << where + QStringLiteral(": no answer does it");
                EXPECT_TRUE(pressKeys({ QStringLiteral("Escape") }));
                return;
            }
            deed->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(waitUntil([&] { return deed->hasFocus(); }, 10000));
            EXPECT_TRUE(pressKeys({ QStringLiteral("space") }));
            return;
        }
        asked << where;
        auto *focused = qobject_cast<QAbstractButton *>(question->focusWidget());
        if (focused && question->buttonRole(focused) == QMessageBox::DestructiveRole)
            wrong << where + QStringLiteral(": the keys start on ") + plain(focused->text());
        if (QPushButton *chosen = question->defaultButton();
            chosen && question->buttonRole(chosen) == QMessageBox::DestructiveRole)
            wrong << where + QStringLiteral(": its default is ") + plain(chosen->text());
        QObject::connect(question, &QMessageBox::buttonClicked, question, [this, question, where](QAbstractButton *b) {
            if (question->buttonRole(b) == QMessageBox::DestructiveRole)
                wrong << where + QStringLiteral(": Return chose ") + plain(b->text());
        });
        EXPECT_TRUE(pressKeys({ QStringLiteral("Return") }));
    }

    // Once `ran` (the command has run, and what it posted on its way): the
    // question it put up, if any, answered and gone. False past a deadline.
    bool settled(const bool &ran)
    {
        if (!waitUntil([&] { return ran; }, 20000))
            return false;
        QPointer<QWidget> question = QApplication::activeModalWidget();
        return !question || waitUntil([&] { return !question || !question->isVisible(); }, 30000);
    }

    // Sets `ran` once a choice in `menu` has run, and what it posted.
    static void whenChosen(QMenu *menu, QObject *context, bool &ran)
    {
        QObject::connect(menu, &QMenu::triggered, context,
            [context, &ran] { QTimer::singleShot(0, context, [&ran] { ran = true; }); });
    }

    // The row menu of `row` in `view`, opened as its menu request would have it.
    static QPointer<QMenu> menuOn(QAbstractItemView *view, const QModelIndex &row)
    {
        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(row);
        emit view->customContextMenuRequested(view->visualRect(row).center());
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }

    // The destructive items of `view`'s row menus, each chosen with Return on
    // its first row that has it, the question answered with Return: the row
    // and every file of the library are still there.
    void walkMenusOf(QAbstractItemView *view, int screen)
    {
        QStringList chosen;
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
            if (!(index.flags() & Qt::ItemIsSelectable))
                continue;
            QPointer<QMenu> menu = menuOn(view, index);
            if (!menu)
                continue;
            QAction *item = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->isEnabled() && action->isVisible() && plain(action->text()).contains(destroys)
                    && !chosen.contains(plain(action->text())))
                    item = action;
            }
            if (!item) {
                menu->close();
                ASSERT_TRUE(waitUntil([&] { return !menu || !menu->isVisible(); }, 10000));
                continue;
            }
            // The menu and its items go once it closes.
            const QString itemText = plain(item->text());
            chosen << itemText;
            const QString rowText = index.data().toString();
            command = QStringLiteral("Ctrl+%1 › ").arg(screen) + rowText + QStringLiteral(" › ") + itemText;
            const qsizetype before = answers.answered().size();
            const QSet<QString> files = filesUnder(library.root());
            QObject context;
            bool ran = false;
            whenChosen(menu, &context, ran);
            menu->setActiveAction(item);
            ASSERT_TRUE(pressKeys({ QStringLiteral("Return") }));
            ASSERT_TRUE(settled(ran)) << command.toStdString() << ": never ran, or its question stayed";
            // Nothing is gone, whether Return answered its question or it
            // asked none when it ran (asking later, the check below sees it).
            const QSet<QString> gone = files - filesUnder(library.root());
            if (!shows(view, rowText) || !gone.isEmpty())
                wrong << command
                        + (answers.answered().size() == before ? QStringLiteral(": deleted without a question (")
                                                               : QStringLiteral(": Return on its question deleted it ("))
                        + QStringList(gone.cbegin(), gone.cend()).join(QStringLiteral(", ")) + QLatin1Char(')');
            destroyers.append({ screen, view, rowText, itemText, command });
        }
    }

    // The same question answered the other way: the row goes, and files with
    // it. What was checked above could see a delete.
    void destroy(const Destroyer &one)
    {
        ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+%1").arg(one.screen) }));
        ASSERT_TRUE(waitUntil([&] { return one.view && one.view->isVisible() && app.window->isActiveWindow(); }, 10000))
            << one.command.toStdString();
        // Not taken since by anything the first Return set going.
        const QModelIndexList rows = one.view->model()->match(one.view->model()->index(0, 0, one.view->rootIndex()),
            Qt::DisplayRole, one.row, 1, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(rows.isEmpty()) << one.command.toStdString() << ": gone after Return on its question";
        QPointer<QMenu> menu = menuOn(one.view, rows.first());
        ASSERT_TRUE(menu) << one.command.toStdString() << ": no menu";
        QAction *item = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isEnabled() && action->isVisible() && plain(action->text()) == one.item)
                item = action;
        }
        ASSERT_NE(item, nullptr) << one.command.toStdString() << ": the item is gone from its menu";
        command = one.command;
        const qsizetype before = answers.answered().size();
        const QSet<QString> files = filesUnder(library.root());
        QObject context;
        bool ran = false;
        whenChosen(menu, &context, ran);
        menu->setActiveAction(item);
        destroying = true;
        ASSERT_TRUE(pressKeys({ QStringLiteral("Return") }));
        const bool done = settled(ran);
        destroying = false;
        ASSERT_TRUE(done) << one.command.toStdString() << ": never ran, or its question stayed";
        ASSERT_GT(answers.answered().size(), before) << one.command.toStdString() << ": asked nothing";
        EXPECT_TRUE(waitUntil(
            [&] { return !shows(one.view, one.row) && !(files - filesUnder(library.root())).isEmpty(); }, 20000))
            << one.command.toStdString() << ": its deed chosen, the row or its files stayed";
    }
};

TEST_F(KeysCloseAndLandOnTheSafeAnswerX11Test, EveryQuestionThatDestroysStartsOnTheAnswerThatKeeps)
{
    saveRefundHelperSkill();
    PromptStore::create(QStringLiteral("Code review"), QStringLiteral("# Review\n"), std::nullopt, std::nullopt);
    writeFinishedRecording(QStringLiteral("20261214-091500-5e6f7a8b"), SessionKind::sop,
        QDateTime::currentDateTimeUtc().addSecs(-1200), 60, QStringLiteral("Media small"));
    writeFinishedRecording(QStringLiteral("20261214-093000-1a2b3c4d"), SessionKind::feedback,
        QDateTime::currentDateTimeUtc().addSecs(-900), 95, QStringLiteral("Media third"));
    app.browser->library()->reload();

    QSet<QAbstractItemView *> walked;
    for (int digit = 1; digit <= 4; ++digit) {
        ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+%1").arg(digit) }));
        QWidget *screen = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                screen = app.browser->detail()->currentScreen();
                return screen && screen->isVisible() && app.window->isActiveWindow();
            },
            10000));
        for (QAbstractItemView *view : app.window->findChildren<QAbstractItemView *>()) {
            if (view->isVisible() && view->model() && view->contextMenuPolicy() == Qt::CustomContextMenu
                && !walked.contains(view)) {
                walked.insert(view);
                walkMenusOf(view, digit);
            }
        }
    }

    // Storage's Delete Selected…, one recording ticked.
    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storage"));
    app.shell.openSettings();
    TandrelSettingsView *settingsWindow = app.shell.settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    auto *pane = settingsWindow->findChild<StorageSettingsView *>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return pane->isVisible() && settingsWindow->isActiveWindow() && !pane->scanning()
                  && pane->list()->count() > 0; },
        30000));
    const int stored = pane->list()->count();
    pane->setSelected(pane->list()->rowAt(0)->session().id, true);
    QPushButton *remove = pane->deleteButton();
    ASSERT_TRUE(waitUntil([&] { return remove->isEnabled(); }, 10000));
    remove->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return remove->hasFocus(); }, 10000));
    command = QStringLiteral("Storage › ") + plain(remove->text());
    const auto pressRemove = [&] {
        const qsizetype before = answers.answered().size();
        QObject context;
        bool ran = false;
        QObject::connect(remove, &QAbstractButton::clicked, &context,
            [&] { QTimer::singleShot(0, &context, [&] { ran = true; }); });
        EXPECT_TRUE(pressKeys({ QStringLiteral("space") }));
        EXPECT_TRUE(settled(ran)) << "Delete Selected… never ran, or its question stayed";
        EXPECT_GT(answers.answered().size(), before) << "Delete Selected… asked nothing";
    };
    const QSet<QString> files = filesUnder(library.root());
    pressRemove();
    EXPECT_EQ(pane->list()->count(), stored) << "Return on the question deleted a recording";
    const QSet<QString> goneOnReturn = files - filesUnder(library.root());
    EXPECT_TRUE(goneOnReturn.isEmpty()) << "Return on the question deleted "
                                        << QStringList(goneOnReturn.cbegin(), goneOnReturn.cend()).join(", ").toStdString();
    // Answered the other way, it does delete: the checks above could see it.
    ASSERT_TRUE(waitUntil([&] { return remove->isEnabled() && settingsWindow->isActiveWindow(); }, 10000));
    remove->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return remove->hasFocus(); }, 10000));
    destroying = true;
    pressRemove();
    destroying = false;
    EXPECT_TRUE(waitUntil(
        [&] { return pane->list()->count() == stored - 1 && !(files - filesUnder(library.root())).isEmpty(); },
        20000))
        << "Delete Recordings chosen, the recording or its files stayed";
    settingsWindow->close();
    ASSERT_TRUE(waitUntil([&] { return app.window->isActiveWindow(); }, 10000));
    int destroyed = 0;
    for (const Destroyer &one : std::as_const(destroyers)) {
        // One deed may take another's row (a prompt deleted from the library is gone from its list too).
        if (!one.view || !shows(one.view, one.row))
            continue;
        SCOPED_TRACE(one.command.toStdString());
        ASSERT_NO_FATAL_FAILURE(destroy(one));
        ++destroyed;
    }
    EXPECT_GE(destroyed, 1) << "no row menu's question was answered the other way";

    // The walk reached the questions it was built for: the library row's and Storage's.
    EXPECT_GE(asked.size(), 2) << asked.join('\n').toStdString();
    EXPECT_TRUE(answers.stuck().isEmpty()) << answers.stuck().join('\n').toStdString();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString() << "\nasked:\n"
                                 << asked.join('\n').toStdString();
}

} // namespace
