#include "Core/TandrelStorage.h"
#include "Library/Event.h"
#include "Library/PromptStore.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/LaunchedShell.h"
#include "Support/PulseAudioServer.h"
#include "Support/TandrelProcess.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/TypedKeys.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptListView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/SkillsListView.h"

#include "Capture/CaptureCoordinator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

#include <functional>

// The keys README names, typed on the X server into the running application.
// Ctrl+S saves a skill and a prompt however often the Save button's label has
// changed ("Save", "Saving...", "Saved"), from the name field and from the text.
namespace {

using namespace tandrel::test;

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ShortcutsSurviveTextX11Test : public ActiveShellTest
{
protected:
    // The detail's screen on show, compared with a screen of any type.
    bool shows(QWidget *screen) const { return app.browser->detail()->currentScreen() == screen; }

    // Replaces the text of a field the way a user does: focus, select all, type.
    static bool retype(QLineEdit *field, const QString &text)
    {
        field->setFocus(Qt::MouseFocusReason);
        return waitUntil([&] { return field->hasFocus(); }, 5000) && pressKeys({ "ctrl+a" }) && typeText(text)
            && waitUntil([&] { return field->text() == text; }, 10000);
    }

    // Types at the end of an editor's text.
    static bool typeInto(CodeEditorView *editor, const QString &text)
    {
        editor->setFocus(Qt::MouseFocusReason);
        const QString before = editor->text();
        return waitUntil(
                   [&] { return editor->hasFocus() || editor->focusWidget() == QApplication::focusWidget(); },
                   5000)
            && pressKeys({ "ctrl+End" }) && typeText(text)
            && waitUntil([&] { return editor->text().size() == before.size() + text.size(); }, 10000);
    }
};

TEST_F(ShortcutsSurviveTextX11Test, CtrlSSavesANewSkillAgainAndAgain)
{
    ASSERT_TRUE(pressKeys({ "ctrl+1" }));
    ASSERT_TRUE(waitUntil([&] { return shows(app.browser->skillsHome()); }, 10000));
    app.browser->skillsHome()->list()->newSkillButton()->click();
    SkillEditorView *editor = app.browser->skillsHome()->editor();
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && editor->slug() == "untitled-skill"; }, 10000));
    const QString libraryFile = QDir(SkillStore::skillsRoot()).filePath("library.json");

    // Each round changes the button's label twice before the next Ctrl+S.
    for (const QString &name : { QStringLiteral("Refund Helper"), QStringLiteral("Refund Helper Two") }) {
        ASSERT_TRUE(retype(editor->form()->nameField(), name));
        ASSERT_TRUE(editor->isDirty());
        EXPECT_EQ(editor->saveButton()->text(), "Save");
        ASSERT_TRUE(pressKeys({ "ctrl+s" }));
        EXPECT_TRUE(
            waitUntil([&] { return !editor->isDirty() && fileText(libraryFile).contains(name); }, 10000))
            << name.toStdString() << ": " << editor->saveButton()->text().toStdString();
        EXPECT_TRUE(waitUntil([&] { return editor->saveButton()->text() == "Saved"; }, 10000));
        // The keys stay where the user typed.
        EXPECT_TRUE(editor->form()->nameField()->hasFocus());
    }

    // From inside SKILL.md's text too.
    CodeEditorView *text = editor->fileEditor();
    ASSERT_TRUE(typeInto(text, "Check the order number first."));
    ASSERT_TRUE(pressKeys({ "ctrl+s" }));
    EXPECT_TRUE(waitUntil(
        [&] {
            return !editor->isDirty()
                && fileText(SkillStore::skillFolder("untitled-skill") + "/SKILL.md")
                       .contains("order number first");
        },
        10000));
}

TEST_F(ShortcutsSurviveTextX11Test, CtrlSSavesANewPromptAgainAndAgain)
{
    ASSERT_TRUE(pressKeys({ "ctrl+2" }));
    ASSERT_TRUE(waitUntil([&] { return shows(app.browser->promptsHome()); }, 10000));
    app.browser->promptsHome()->list()->newPromptButton()->click();
    PromptEditorView *editor = app.browser->promptsHome()->editor();
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && !editor->slug().isEmpty(); }, 10000));
    const QString libraryFile = QDir(PromptStore::promptsRoot()).filePath("library.json");

    for (const QString &name : { QStringLiteral("Review First"), QStringLiteral("Review First Again") }) {
        ASSERT_TRUE(retype(editor->form()->nameField(), name));
        ASSERT_TRUE(pressKeys({ "ctrl+s" }));
        EXPECT_TRUE(
            waitUntil([&] { return !editor->isDirty() && fileText(libraryFile).contains(name); }, 10000))
            << name.toStdString() << ": " << editor->saveButton()->text().toStdString();
    }
    ASSERT_TRUE(typeInto(editor->bodyEditor(), "List every bug first."));
    ASSERT_TRUE(editor->isDirty());
    ASSERT_TRUE(pressKeys({ "ctrl+s" }));
    EXPECT_TRUE(waitUntil(
        [&] {
            return !editor->isDirty()
                && fileText(PromptStore::promptsRoot() + "/" + editor->slug() + "/PROMPT.md")
                       .contains("List every bug first.");
        },
        10000));
}

// Every other key of README that the main window answers, in one table: what
// is pressed, and what shows that it did what README says.
TEST_F(ShortcutsSurviveTextX11Test, EveryOtherKeyOfTheReadmeDoesWhatItSays)
{
    CaptureCoordinator *capture = app.shell.coordinator();
    const auto popupTitle = [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu ? menu->title() : QString();
    };
    struct Case
    {
        const char *keys;
        const char *does;
        std::function<bool()> done;
    };
    const std::vector<Case> cases {
        { "ctrl+1", "opens the skills library", [&] { return shows(app.browser->skillsHome()); } },
        { "ctrl+2", "opens the prompts library", [&] { return shows(app.browser->promptsHome()); } },
        { "ctrl+3", "opens the skill creator",
            [&] { return app.browser->library()->selection() == LibrarySelection::skillCreator(); } },
        { "ctrl+4", "opens Install Skills", [&] { return shows(app.browser->installTargets()); } },
        { "alt+t", "opens the Tandrel menu", [&] { return popupTitle() == "&Tandrel"; } },
        { "Escape", "closes it", [&] { return !QApplication::activePopupWidget(); } },
        { "alt+c", "opens the Capture menu", [&] { return popupTitle() == "&Capture"; } },
        { "Escape", "closes it", [&] { return !QApplication::activePopupWidget(); } },
        { "alt+n", "opens the Navigate menu", [&] { return popupTitle() == "&Navigate"; } },
        { "Escape", "closes it", [&] { return !QApplication::activePopupWidget(); } },
        { "alt+w", "opens the Window menu", [&] { return popupTitle() == "&Window"; } },
        { "Escape", "closes it", [&] { return !QApplication::activePopupWidget(); } },
        { "ctrl+alt+r", "starts a countdown", [&] { return capture->isCountingDown(); } },
        { "Escape", "cancels the countdown",
            [&] { return !capture->isCountingDown() && !capture->isRecording(); } },
        { "ctrl+comma", "opens Settings",
            [&] { return app.shell.settingsWindow() && app.shell.settingsWindow()->isActiveWindow(); } },
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(pressKeys({ c.keys }));
        EXPECT_TRUE(waitUntil(c.done, 15000)) << c.keys << " " << c.does;
    }
}

// The recording keys where only the program itself can answer them: Space
// skips the countdown; with Tandrel's windows away no window of it has the
// keyboard, so Ctrl+Alt+. typed then is left alone (Ctrl+Alt+V is a
// capture's only global key) and the capture ends at the quit; Ctrl+Q quits.
TEST(ShortcutsSurviveTextX11TestProgram, CtrlAltRSpaceCtrlAltPeriodAndCtrlQ)
{
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TempLibrary library; // puts the override back afterwards
    TandrelStorage::setOverrideRoot(home.path() + QStringLiteral("/.local/share/Tandrel"));
    const auto finalMeta = [] {
        const QList<Session> sessions = SessionStore::listSessions();
        const auto meta
            = sessions.size() == 1 ? SessionMeta::read(sessions.first().metaPath()) : std::nullopt;
        return meta && meta->final;
    };
    {
        TandrelProcess tandrel(home.path());
        ASSERT_TRUE(tandrel.start());
        ASSERT_EQ(QProcess::execute("xdotool",
                      { "search", "--sync", "--onlyvisible", "--pid", QString::number(tandrel.pid()),
                          "--name", "^Tandrel$", "windowactivate", "--sync" }),
            0);
        ASSERT_TRUE(pressKeys({ "ctrl+alt+r" }));
        ASSERT_TRUE(pressKeys({ "space" }));
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<Session> sessions = SessionStore::listSessions();
                return sessions.size() == 1 && !readEvents(sessions.first().eventsPath()).isEmpty();
            },
            30000))
            << "Space did not start the capture";
        ASSERT_TRUE(pressKeys({ "ctrl+alt+period" }));
        EXPECT_TRUE(stillTrueAfter(1500, [&] { return !finalMeta(); }))
            << "Ctrl+Alt+. typed outside Tandrel stopped the capture";
        ::kill(pid_t(tandrel.pid()), SIGTERM);
        EXPECT_TRUE(tandrel.waitForEnd(60000));
        EXPECT_TRUE(finalMeta()) << "the capture did not end at the quit";
    }

    TandrelProcess tandrel(home.path());
    ASSERT_TRUE(tandrel.start());
    ASSERT_EQ(QProcess::execute("xdotool",
                  { "search", "--sync", "--onlyvisible", "--pid", QString::number(tandrel.pid()), "--name",
                      "^Tandrel$", "windowactivate", "--sync" }),
        0);
    ASSERT_TRUE(pressKeys({ "ctrl+q" }));
    EXPECT_TRUE(tandrel.waitForEnd(30000));
    EXPECT_EQ(tandrel.process().exitStatus(), QProcess::NormalExit);
}

} // namespace
