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

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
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

class KeysCloseAndLandOnTheSafeAnswerX11Test : public ActiveShellTest
{
protected:
    // Every question answered with Return: what the keys started on, and what Return chose.
    ModalAnswers answers { [](QWidget *dialog) { return qobject_cast<QMessageBox *>(dialog) != nullptr; },
        [this](QWidget *dialog) { answer(static_cast<QMessageBox *>(dialog)); } };
    QStringList asked;
    QStringList wrong;
    QString command;

    void answer(QMessageBox *question)
    {
        const QString where = command + QStringLiteral(" → \"") + question->text() + QLatin1Char('"');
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

    // Everything posted so far has run and no question is up (a request the
    // screen presents on its next turn has been presented and answered).
    bool settled(qsizetype answeredBefore)
    {
        int idle = 0;
        const QMetaObject::Connection idling = QObject::connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] { ++idle; });
        const bool done = waitUntil(
            [&] {
                if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
                    idle = 0;
                return idle >= 3 || answers.answered().size() > answeredBefore;
            },
            20000);
        QObject::disconnect(idling);
        return done && waitUntil([&] { return !QApplication::activeModalWidget(); }, 20000);
    }

    // The destructive items of `view`'s row menus, each chosen with Return on its first row that has it.
    void walkMenusOf(QAbstractItemView *view, const QString &screen)
    {
        QStringList chosen;
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
            if (!(index.flags() & Qt::ItemIsSelectable))
                continue;
            view->setFocus(Qt::TabFocusReason);
            view->setCurrentIndex(index);
            emit view->customContextMenuRequested(view->visualRect(index).center());
            QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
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
            chosen << plain(item->text());
            command = screen + QStringLiteral(" › ") + index.data().toString() + QStringLiteral(" › ")
                + plain(item->text());
            const qsizetype before = answers.answered().size();
            menu->setActiveAction(item);
            ASSERT_TRUE(pressKeys({ QStringLiteral("Return") }));
            // (One that acts without asking, or never settles, is another rule's to judge: passed by.)
            if (!settled(before)) {
                if (QPointer<QWidget> popup = QApplication::activePopupWidget())
                    popup->close();
                continue;
            }
        }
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
                walkMenusOf(view, QStringLiteral("Ctrl+%1").arg(digit));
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
    const qsizetype before = answers.answered().size();
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    ASSERT_TRUE(settled(before));
    EXPECT_EQ(pane->list()->count(), stored) << "Return on the question deleted a recording";

    // The walk reached the questions it was built for: the library row's and Storage's.
    EXPECT_GE(asked.size(), 2) << asked.join('\n').toStdString();
    EXPECT_TRUE(answers.stuck().isEmpty()) << answers.stuck().join('\n').toStdString();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString() << "\nasked:\n"
                                 << asked.join('\n').toStdString();
}

} // namespace
