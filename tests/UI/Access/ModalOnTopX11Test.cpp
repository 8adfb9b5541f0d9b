#include "Capture/CaptureCoordinator.h"
#include "Library/PromptStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleTree.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "Support/X11Windows.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

#include <ostream>

// A question that must be answered ("You have unsaved changes") comes up as a
// capture ends, while the main window is on its way back: under a real window
// manager (openbox) it must end up above the window it blocks and active, so
// keys reach it; Escape answers it (stay) and the main window takes keys again.
namespace {

using namespace tandrel::test;

enum class Editor { skill, prompt };

struct ModalCase
{
    const char *what;
    Editor editor;
    // Started with its key from the editor, ended from the recording bar's Stop.
    QString captureKey;
};

void PrintTo(const ModalCase &c, std::ostream *out)
{
    *out << c.what;
}

class ModalOnTopX11Test : public ActiveShellTest, public ::testing::WithParamInterface<ModalCase>
{
protected:
    // The editor's text with a line typed into it, as a person leaves unsaved edits.
    QWidget *typeIntoEditor(Editor editor)
    {
        QWidget *text = nullptr;
        std::function<bool()> dirty;
        std::function<QString()> shown;
        if (editor == Editor::skill) {
            saveRefundHelperSkill();
            app.browser->library()->reload();
            EXPECT_TRUE(app.browser->library()->navigate(LibrarySelection::skill("refund-helper")));
            SkillEditorView *view = app.browser->skillsHome()->editor();
            EXPECT_TRUE(waitUntil([&] { return view->isVisible() && view->fileEditor()->isVisible(); }));
            text = view->fileEditor();
            dirty = [view] { return view->isDirty(); };
            shown = [view] { return view->fileEditor()->text(); };
        } else {
            const Prompt prompt = PromptStore::create(
                QStringLiteral("Code review"), QStringLiteral("# Code review\n"), std::nullopt, std::nullopt);
            app.browser->library()->reload();
            EXPECT_TRUE(app.browser->library()->navigate(LibrarySelection::prompt(prompt.metadata.slug)));
            PromptEditorView *view = app.browser->promptsHome()->editor();
            EXPECT_TRUE(waitUntil([&] { return view->isVisible() && view->bodyEditor()->isVisible(); }));
            text = view->bodyEditor();
            dirty = [view] { return view->isDirty(); };
            shown = [view] { return view->bodyEditor()->text(); };
        }
        // Into the text (on a small screen the window reaches past its edge, so no click).
        text->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(waitUntil([&] { return text->isAncestorOf(QApplication::focusWidget()); }, 10000));
        EXPECT_TRUE(typeText(QStringLiteral("Check the gift card first.")));
        EXPECT_TRUE(waitUntil(dirty, 10000));
        stillEdited = [dirty, shown] {
            return dirty() && shown().contains(QStringLiteral("Check the gift card first."));
        };
        return text;
    }

    // The edits typed are still on screen and unsaved.
    std::function<bool()> stillEdited = [] { return false; };

    static QMessageBox *shownQuestion()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible() && box->text() == QStringLiteral("You have unsaved changes"))
                return box;
        }
        return nullptr;
    }

    // What a screen reader finds: the question's window is the active one.
    static bool activeOnTheBus(const QString &title)
    {
        const auto tree = readAccessibleTree(QCoreApplication::applicationPid(), 20000);
        if (!tree)
            return false;
        for (const AccessibleNode &node : *tree) {
            if (node.depth == 1 && node.name == title)
                return node.has(QStringLiteral("active"));
        }
        return false;
    }
};

TEST_P(ModalOnTopX11Test, TheQuestionAfterACaptureIsAboveAndActive)
{
    const ModalCase &c = GetParam();
    typeIntoEditor(c.editor);
    CaptureCoordinator &coordinator = *app.shell.coordinator();

    ASSERT_TRUE(pressKeys({ c.captureKey }));
    ASSERT_TRUE(waitUntil([&] { return coordinator.isCountingDown() || coordinator.isRecording(); }, 10000));
    // Space starts at once.
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return !app.window->isVisible(); }));

    // The question runs its own event loop: it is looked at, and answered,
    // from inside it, as a person at the keyboard would.
    X11Windows server;
    bool answered = false, busy = false;
    bool active = false, above = false, activeForReader = false;
    QElapsedTimer shownFor;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QMessageBox *question = shownQuestion();
        if (busy || answered || !question || !app.window->isVisible())
            return;
        busy = true;
        if (!shownFor.isValid())
            shownFor.start();
        active = question->isActiveWindow();
        above = server.isAbove(xcb_window_t(question->winId()), xcb_window_t(app.window->winId()));
        if ((active && above) || shownFor.elapsed() > 20000) {
            activeForReader = activeOnTheBus(question->windowTitle());
            // Keys reach it: Escape stays with the edits. Nothing else closes
            // it: a question Escape does not answer stays up and the test fails.
            pressKeys({ QStringLiteral("Escape") });
            answered = true;
        }
        busy = false;
    });
    look.start(100);
    coordinator.stop();

    ASSERT_TRUE(waitUntil([&] { return answered; }, 180000));
    EXPECT_TRUE(active) << "the question is not the active window";
    EXPECT_TRUE(above) << "the question is below the main window";
    EXPECT_TRUE(activeForReader) << "a screen reader does not find the question active";
    const bool closedByEscape = waitUntil([&] { return shownQuestion() == nullptr; }, 10000);
    EXPECT_TRUE(closedByEscape) << "Escape did not answer the question";
    if (QMessageBox *left = shownQuestion())
        left->reject();
    EXPECT_TRUE(waitUntil([&] { return app.window->isActiveWindow(); }, 10000));
    // Stayed: the typed line is still in the editor, unsaved.
    EXPECT_TRUE(stillEdited());
    EXPECT_TRUE(waitUntil([&] { return !coordinator.isStopping(); }, 120000));
}

INSTANTIATE_TEST_SUITE_P(Editors, ModalOnTopX11Test,
    ::testing::Values(ModalCase { "skill edits, Create SOP", Editor::skill, QStringLiteral("ctrl+alt+r") },
        ModalCase { "prompt edits, Create SOP", Editor::prompt, QStringLiteral("ctrl+alt+r") }));

} // namespace
