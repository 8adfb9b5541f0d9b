#include "Library/PromptStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WindowWaits.h"
#include "Support/LaunchedShell.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/SkillsListView.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using tandrel::test::waitUntil;

void saveSkill(const QString &slug, const QString &name, std::function<void(SkillMetadata &)> adjust = {})
{
    Skill skill;
    skill.metadata.slug = slug;
    skill.metadata.name = name;
    skill.metadata.description = QStringLiteral("What ") + name + QStringLiteral(" does, in one line.");
    if (adjust)
        adjust(skill.metadata);
    skill.body = QStringLiteral("---\nname: ") + name + QStringLiteral("\n---\n\n# ") + name
        + QStringLiteral("\n\n1. First step.\n");
    SkillStore::save(skill);
}

// The key goes to the window when the window manager made it active; the
// action is the one that key triggers either way.
void pressShortcut(MainWindow *window, const QString &title, const QKeySequence &keys)
{
    QAction *action = window->navigateAction(title);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), keys);
    if (tandrel::test::waitUntilActive(window, 2000))
        QTest::keySequence(window, keys);
    else
        action->trigger();
}

// The running application on a real X server: Ctrl+1 opens the skills screen,
// Ctrl+2 the prompts screen (asking first about the skill's unsaved edits);
// pictures are kept in the build folder for a person to look at.
TEST(SkillsScreensX11Test, CtrlOneAndTwoOpenTheSkillsAndPromptsScreens)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library;
    saveSkill("refund-helper", "Refund helper", [](SkillMetadata &m) {
        m.originSessionId = "20261212-091500-1a2b3c4d";
        m.tags = { "billing", "support" };
        m.isFavourite = true;
    });
    saveSkill("pdf-tools", "PDF tools", [](SkillMetadata &m) { m.tags = { "pdf" }; });
    QDir().mkpath(SkillStore::skillFolder("pdf-tools") + "/references");
    QFile notes(SkillStore::skillFolder("pdf-tools") + "/references/api.md");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("# API\n");
    notes.close();
    PromptStore::create(QStringLiteral("Code review"),
        QStringLiteral("# Code review\n\nList every bug first.\n"), std::nullopt, std::nullopt);

    tandrel::test::LaunchedShell app;
    ASSERT_TRUE(app.launch(1400, 900));
    LibraryBrowser *browser = app.browser;
    MainWindow *window = app.window;
    window->activateWindow();
    LibraryModel *model = browser->library();
    model->reload();

    pressShortcut(window, "Skills Library", QKeySequence(Qt::CTRL | Qt::Key_1));
    ASSERT_TRUE(waitUntil([&] { return model->selection() == LibrarySelection::skillsLibrary(); }));
    EXPECT_EQ(browser->detail()->currentScreen(), browser->skillsHome());
    SkillsListView *list = browser->skillsHome()->list();
    list->toggleSource("source:tandrel-created");
    list->toggleSource("source:untracked");
    list->toggleSkill("pdf-tools");
    list->toggleFileNode("pdf-tools::references");
    ASSERT_TRUE(model->navigate(LibrarySelection::skillFile("pdf-tools", "references/api.md")));
    SkillEditorView *editor = browser->skillsHome()->editor();
    EXPECT_EQ(editor->fileEditor()->text(), "# API\n");
    emit editor->fileEditor()->textEdited("# API\n\nCall split(path, pages).\n");
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    const QString folder = QStringLiteral(TANDREL_BINARY_DIR) + "/screenshots";
    QDir().mkpath(folder);
    EXPECT_TRUE(window->grab().save(folder + "/x11-skills-screen.png"));

    QStringList asked;
    editor->setQuestionRunner([&](const UnsavedChangesQuestion::Question &question) {
        asked << question.title;
        return 0; // Save & Continue
    });
    pressShortcut(window, "Prompts Library", QKeySequence(Qt::CTRL | Qt::Key_2));
    ASSERT_TRUE(waitUntil([&] { return model->selection() == LibrarySelection::promptsLibrary(); }));
    EXPECT_EQ(asked, QStringList({ "You have unsaved changes" }));
    EXPECT_EQ(
        SkillStore::readTextFile("pdf-tools", "references/api.md"), "# API\n\nCall split(path, pages).\n");
    EXPECT_EQ(browser->detail()->currentScreen(), browser->promptsHome());
    ASSERT_TRUE(model->navigate(LibrarySelection::prompt("code-review")));
    EXPECT_EQ(
        browser->promptsHome()->editor()->bodyEditor()->text(), "# Code review\n\nList every bug first.\n");
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    EXPECT_TRUE(window->grab().save(folder + "/x11-prompts-screen.png"));
}

} // namespace
