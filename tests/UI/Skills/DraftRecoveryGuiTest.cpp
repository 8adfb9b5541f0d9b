#include "SkillsScreenFixture.h"

#include "Library/DraftRecoveryStore.h"
#include "Library/PromptStore.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Skills/DraftRecoveryNotice.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"

#include <QJsonDocument>
#include <QPushButton>

// The recovery copies of skill and prompt drafts around the editor: what an
// end that cannot ask writes, and what opening, discarding and saving do with it.
namespace {

class DraftRecoveryGuiTest : public tandrel::test::SkillsScreenFixture
{
protected:
    static SkillDraftRecovery copyOf(const Skill &skill, const QString &body)
    {
        SkillDraftRecovery recovery;
        recovery.recoveredAt = QDateTime::currentDateTimeUtc();
        recovery.skill = skill;
        recovery.skill.body = body;
        recovery.skillEdited = true;
        return recovery;
    }
};

} // namespace

TEST_F(DraftRecoveryGuiTest, DiscardDeletesTheCopyAndLeavesTheSavedSkill)
{
    const Skill saved = saveSkill("pdf", "Pdf tools", "saved body");
    DraftRecoveryStore::keepSkill(copyOf(saved, "kept body"));
    SkillEditorView editor(model.get());
    editor.openSkill("pdf", std::nullopt);
    ASSERT_TRUE(editor.offersRecovery());
    editor.recoveryNotice()->discardButton()->click();
    EXPECT_FALSE(editor.offersRecovery());
    EXPECT_FALSE(QFileInfo::exists(DraftRecoveryStore::skillFile("pdf")));
    EXPECT_FALSE(editor.isDirty());
    EXPECT_EQ(editor.draft()->body, "saved body");
    EXPECT_EQ(SkillStore::readTextFile("pdf", "SKILL.md"), "saved body");
}

TEST_F(DraftRecoveryGuiTest, CopiesThatAreNotOfferedBack)
{
    const Skill saved = saveSkill("pdf", "Pdf tools", "saved body");
    const QString path = DraftRecoveryStore::skillFile("pdf");
    Skill other = saved;
    other.metadata.slug = "other";
    const struct
    {
        const char *name;
        std::function<void()> write;
        bool stays; // left on disk for a person to look at
    } cases[] = {
        { "unreadable", [&] { writeFile(path, "{ not json"); }, true },
        { "another skill's", [&] { writeFile(path, QJsonDocument(copyOf(other, "x").toJson()).toJson()); },
            true },
        { "what the vault holds", [&] { DraftRecoveryStore::keepSkill(copyOf(saved, "saved body")); },
            false },
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        item.write();
        const QByteArray before = readAll(path);
        SkillEditorView editor(model.get());
        editor.openSkill("pdf", std::nullopt);
        EXPECT_FALSE(editor.offersRecovery());
        EXPECT_TRUE(editor.recoveryNotice()->isHidden());
        EXPECT_EQ(QFileInfo::exists(path), item.stays);
        if (item.stays) {
            EXPECT_EQ(readAll(path), before);
        }
        QFile::remove(path);
    }
}

TEST_F(DraftRecoveryGuiTest, AnEndThatCannotAskKeepsSkillEditsAndASaveAfterwardsDropsTheCopy)
{
    saveSkill("pdf", "Pdf tools", "saved body");
    SkillsHomeView home(model.get());
    home.resize(1200, 900);
    home.show();
    ASSERT_TRUE(model->navigate(LibrarySelection::skill("pdf")));
    SkillEditorView *editor = home.editor();
    int asked = 0;
    editor->setQuestionRunner([&](const UnsavedChangesQuestion::Question &) { return ++asked, 2; });

    // Nothing edited: nothing to keep.
    EXPECT_TRUE(pendingSaves.attemptSaveWithoutQuestions().isClear());
    EXPECT_FALSE(QFileInfo::exists(DraftRecoveryStore::skillFile("pdf")));

    emit editor->fileEditor()->textEdited("edited body");
    const PendingSaveAttempt ending = pendingSaves.attemptSaveWithoutQuestions();
    EXPECT_TRUE(ending.isFailed() && !ending.isDeclined());
    EXPECT_TRUE(ending.recoveryWritten());
    EXPECT_EQ(asked, 0);
    const std::optional<SkillDraftRecovery> kept = DraftRecoveryStore::skill("pdf");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->skill.body, "edited body");
    EXPECT_FALSE(kept->file);
    EXPECT_EQ(SkillStore::readTextFile("pdf", "SKILL.md"), "saved body");

    // The logout was cancelled: the editor still holds the edits, and saving them makes the copy stale.
    EXPECT_TRUE(editor->isDirty());
    ASSERT_TRUE(editor->save());
    EXPECT_FALSE(QFileInfo::exists(DraftRecoveryStore::skillFile("pdf")));
}

TEST_F(DraftRecoveryGuiTest, AnEndThatCannotAskKeepsPromptEdits)
{
    const std::optional<Prompt> prompt = model->createBlankPrompt("Review");
    ASSERT_TRUE(prompt);
    PromptsHomeView home(model.get());
    home.resize(1100, 800);
    home.show();
    ASSERT_TRUE(model->navigate(LibrarySelection::prompt(prompt->metadata.slug)));
    PromptEditorView *editor = home.editor();
    emit editor->bodyEditor()->textEdited("edited prompt");
    const PendingSaveAttempt ending = pendingSaves.attemptSaveWithoutQuestions();
    EXPECT_TRUE(ending.recoveryWritten());
    const std::optional<PromptDraftRecovery> kept = DraftRecoveryStore::prompt(prompt->metadata.slug);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->prompt.body, "edited prompt");
    EXPECT_EQ(PromptStore::loadPrompt(prompt->metadata.slug)->body, prompt->body);

    // Another editor (the next start) offers it; discarding leaves the saved prompt.
    PromptEditorView next(model.get());
    next.setSlug(prompt->metadata.slug);
    ASSERT_TRUE(next.offersRecovery());
    next.recoveryNotice()->discardButton()->click();
    EXPECT_FALSE(QFileInfo::exists(DraftRecoveryStore::promptFile(prompt->metadata.slug)));
    EXPECT_EQ(next.draft()->body, prompt->body);
}

// While the whole window is hidden (Tandrel hides during a capture) the edits
// are still in the editor: an end that cannot ask keeps them all the same. Only
// leaving the screen lets the editor go.
TEST_F(DraftRecoveryGuiTest, EditsInAHiddenWindowAreKeptAtAnEndThatCannotAsk)
{
    saveSkill("pdf", "Pdf tools", "saved body");
    SkillsHomeView home(model.get());
    home.resize(1200, 900);
    home.show();
    ASSERT_TRUE(model->navigate(LibrarySelection::skill("pdf")));
    emit home.editor()->fileEditor()->textEdited("edited body");
    home.hide();
    EXPECT_TRUE(pendingSaves.hasRegistration());
    EXPECT_TRUE(pendingSaves.attemptSaveWithoutQuestions().recoveryWritten());
    ASSERT_TRUE(DraftRecoveryStore::skill("pdf"));
    EXPECT_EQ(DraftRecoveryStore::skill("pdf")->skill.body, "edited body");

    home.show();
    home.editor()->setQuestionRunner([](const UnsavedChangesQuestion::Question &) { return 1; });
    ASSERT_TRUE(model->navigate(LibrarySelection::skillsLibrary()));
    home.editor()->hide();
    EXPECT_FALSE(pendingSaves.hasRegistration());
}

// Deleting a skill or prompt deletes its kept edits, so a new one made later
// under the same name is not offered them.
TEST_F(DraftRecoveryGuiTest, DeletingTheEntryDeletesItsCopy)
{
    const Skill saved = saveSkill("pdf", "Pdf tools", "saved body");
    DraftRecoveryStore::keepSkill(copyOf(saved, "kept body"));
    const std::optional<Prompt> prompt = model->createBlankPrompt("Review");
    ASSERT_TRUE(prompt);
    DraftRecoveryStore::keepPrompt({ 1, QDateTime::currentDateTimeUtc(), *prompt });
    ASSERT_TRUE(model->deleteSkill("pdf"));
    ASSERT_TRUE(model->deletePrompt(prompt->metadata.slug));
    EXPECT_FALSE(QFileInfo::exists(DraftRecoveryStore::skillFile("pdf")));
    EXPECT_FALSE(QFileInfo::exists(DraftRecoveryStore::promptFile(prompt->metadata.slug)));
}
