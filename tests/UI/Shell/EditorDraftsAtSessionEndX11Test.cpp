#include "Library/DraftRecoveryStore.h"
#include "Library/PromptStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Platform/TerminationSignals.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/LaunchedShell.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Skills/DraftRecoveryNotice.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"

#include <QFileInfo>
#include <QPushButton>
#include <gtest/gtest.h>

#include <csignal>

// SIGTERM reaches the running application while a skill or prompt has unsaved
// edits: nobody is asked, the vault stays as saved, and the edits wait in a
// recovery copy that the editor offers back when the skill or prompt is opened next.
namespace {

using tandrel::test::waitUntil;

const QString skillBody = QStringLiteral("---\nname: refund-helper\n---\n\n# Refund helper\n");
const QString editedSkillBody = skillBody + QStringLiteral("\n1. Check the gift card balance first.\n");
const QString apiText = QStringLiteral("# API\n");
const QString editedApiText = QStringLiteral("# API\n\nrefund(order, amount)\n");

// The application as TandrelApp wires it: an ending signal runs the shell's session end.
struct RunningApp
{
    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library;
    std::unique_ptr<tandrel::test::LaunchedShell> app;
    std::unique_ptr<TerminationSignals> endings;
    QStringList asked;

    bool launch()
    {
        qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
        app = std::make_unique<tandrel::test::LaunchedShell>();
        if (!app->launch(1366, 768))
            return false;
        endings = std::make_unique<TerminationSignals>();
        QObject::connect(
            endings.get(), &TerminationSignals::received, &app->shell, &TandrelShell::endSession);
        app->browser->library()->reload();
        return true;
    }
    LibraryModel *model() const { return app->browser->library(); }
    UnsavedChangesQuestion::Runner recordQuestions()
    {
        return [this](const UnsavedChangesQuestion::Question &question) {
            asked << question.title;
            return 2;
        };
    }
};

} // namespace

TEST(EditorDraftsAtSessionEndX11Test, SkillEditsGoToARecoveryCopyThatTheNextOpenOffersBack)
{
    RunningApp running;
    Skill skill;
    skill.metadata.slug = QStringLiteral("refund-helper");
    skill.metadata.name = QStringLiteral("Refund helper");
    skill.body = skillBody;
    SkillStore::save(skill);
    SkillStore::createFolder(QStringLiteral("refund-helper"), QStringLiteral("references"));
    SkillStore::createFile(QStringLiteral("refund-helper"), QStringLiteral("references/api.md"), apiText);
    ASSERT_TRUE(running.launch());
    LibraryModel *model = running.model();

    ASSERT_TRUE(model->navigate(LibrarySelection::skill("refund-helper")));
    SkillEditorView *editor = running.app->browser->skillsHome()->editor();
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    editor->setQuestionRunner(running.recordQuestions());
    emit editor->fileEditor()->textEdited(editedSkillBody);
    ASSERT_TRUE(model->navigate(LibrarySelection::skillFile("refund-helper", "references/api.md")));
    ASSERT_EQ(editor->selectedRelativePath(), "references/api.md");
    emit editor->fileEditor()->textEdited(editedApiText);
    ASSERT_TRUE(editor->isDirty() && editor->isFileDirty());

    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(waitUntil([] { return QFileInfo::exists(DraftRecoveryStore::skillFile("refund-helper")); }));
    EXPECT_TRUE(running.asked.isEmpty()) << running.asked.join(", ").toStdString();
    // The vault keeps what was saved.
    EXPECT_EQ(SkillStore::readTextFile("refund-helper", "SKILL.md"), skillBody);
    EXPECT_EQ(SkillStore::readTextFile("refund-helper", "references/api.md"), apiText);
    EXPECT_EQ(QFileInfo(DraftRecoveryStore::skillFile("refund-helper")).permissions()
            & (QFile::ReadGroup | QFile::ReadOther),
        QFile::Permissions());

    // The next start: the skill opens with the kept edits on offer.
    SkillEditorView next(model);
    next.openSkill("refund-helper", std::nullopt);
    ASSERT_TRUE(next.offersRecovery());
    EXPECT_FALSE(next.recoveryNotice()->isHidden());
    EXPECT_TRUE(next.recoveryNotice()->message().startsWith("Unsaved edits to this skill were kept"))
        << next.recoveryNotice()->message().toStdString();
    EXPECT_EQ(next.draft()->body, skillBody);
    next.recoveryNotice()->restoreButton()->click();
    EXPECT_TRUE(next.isDirty());
    EXPECT_EQ(next.draft()->body, editedSkillBody);
    EXPECT_EQ(next.selectedRelativePath(), "references/api.md");
    EXPECT_TRUE(next.isFileDirty());
    EXPECT_EQ(next.fileDraft(), editedApiText);
    EXPECT_FALSE(QFileInfo::exists(DraftRecoveryStore::skillFile("refund-helper")));
    EXPECT_TRUE(next.recoveryNotice()->isHidden());
    ASSERT_TRUE(next.save());
    EXPECT_EQ(SkillStore::readTextFile("refund-helper", "SKILL.md"), editedSkillBody);
    EXPECT_EQ(SkillStore::readTextFile("refund-helper", "references/api.md"), editedApiText);
}

TEST(EditorDraftsAtSessionEndX11Test, PromptEditsGoToARecoveryCopyThatTheNextOpenOffersBack)
{
    RunningApp running;
    const Prompt prompt = PromptStore::create(
        QStringLiteral("Code review"), QStringLiteral("# Code review\n"), std::nullopt, std::nullopt);
    ASSERT_TRUE(running.launch());
    LibraryModel *model = running.model();

    ASSERT_TRUE(model->navigate(LibrarySelection::prompt(prompt.metadata.slug)));
    PromptEditorView *editor = running.app->browser->promptsHome()->editor();
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    editor->setQuestionRunner(running.recordQuestions());
    emit editor->bodyEditor()->textEdited(QStringLiteral("# Code review\n\nSecurity first.\n"));
    emit editor->form()->nameEdited(QStringLiteral("Careful code review"));

    ASSERT_EQ(::raise(SIGTERM), 0);
    const QString copy = DraftRecoveryStore::promptFile(prompt.metadata.slug);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(copy); }));
    EXPECT_TRUE(running.asked.isEmpty());
    EXPECT_EQ(PromptStore::loadPrompt(prompt.metadata.slug)->body, "# Code review\n");

    PromptEditorView next(model);
    next.setSlug(prompt.metadata.slug);
    ASSERT_TRUE(next.offersRecovery());
    next.recoveryNotice()->restoreButton()->click();
    EXPECT_TRUE(next.isDirty());
    EXPECT_EQ(next.draft()->metadata.name, "Careful code review");
    EXPECT_FALSE(QFileInfo::exists(copy));
    ASSERT_TRUE(next.save());
    const std::optional<Prompt> stored = PromptStore::loadPrompt(prompt.metadata.slug);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->body, "# Code review\n\nSecurity first.\n");
    EXPECT_EQ(stored->metadata.name, "Careful code review");
}
