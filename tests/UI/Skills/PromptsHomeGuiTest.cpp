#include "SkillsScreenFixture.h"

#include "Support/Capture/WaitUntil.h"

#include "Library/PromptStore.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Library/NameSheet.h"
#include "UI/Shell/PendingSaveLifecyclePrompt.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/EntryHeaderView.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptListView.h"
#include "UI/Skills/PromptsHomeView.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

namespace {

class PromptsHomeGuiTest : public tandrel::test::SkillsScreenFixture
{
protected:
    void SetUp() override
    {
        SkillsScreenFixture::SetUp();
        home = std::make_unique<PromptsHomeView>(model.get());
        home->resize(1100, 800);
        home->show();
        const auto runner = [this](const UnsavedChangesQuestion::Question &question) {
            asked.append(question.title);
            told.append(question.message);
            return answers.isEmpty() ? 2 : answers.takeFirst();
        };
        editor()->setQuestionRunner(runner);
        list()->setQuestionRunner(runner);
    }
    void TearDown() override
    {
        home.reset();
        SkillsScreenFixture::TearDown();
    }

    PromptEditorView *editor() const { return home->editor(); }
    PromptListView *list() const { return home->list(); }
    Prompt makePrompt(const QString &name, const QString &body = "text")
    {
        const std::optional<Prompt> made = model->createBlankPrompt(name);
        EXPECT_TRUE(made);
        Prompt prompt = *made;
        prompt.body = body;
        EXPECT_TRUE(model->savePrompt(prompt, false));
        return *model->prompt(prompt.metadata.slug);
    }
    // "title (count)" of the scope rows, the headers, then the prompts' slugs.
    QStringList rowTexts()
    {
        QStringList texts;
        for (const PromptListRow &row : list()->rows()) {
            if (row.kind == PromptListRow::Kind::scope)
                texts << QString("%1 (%2)").arg(row.title).arg(row.count);
            else if (row.kind == PromptListRow::Kind::sectionHeader)
                texts << "[" + row.title + "]";
            else
                texts << row.prompt.metadata.slug;
        }
        return texts;
    }
    int rowOfPrompt(const QString &slug)
    {
        for (int i = 0; i < list()->rows().size(); ++i) {
            if (list()->rows()[i].kind == PromptListRow::Kind::prompt
                && list()->rows()[i].prompt.metadata.slug == slug)
                return i;
        }
        return -1;
    }

    std::unique_ptr<PromptsHomeView> home;
    QStringList asked;
    // The words under each question's title, a reader's description of it.
    QStringList told;
    QList<int> answers;
};

} // namespace

TEST_F(PromptsHomeGuiTest, ListScopesFilterAndMenus)
{
    ASSERT_TRUE(model->navigate(LibrarySelection::promptsLibrary()));
    EXPECT_TRUE(home->showsPlaceholder());
    EXPECT_EQ(rowTexts(), QStringList({ "All Prompts (0)", "Favourites (0)", "[All Prompts]" }));
    list()->newPromptButton()->click();
    EXPECT_EQ(model->selection(), LibrarySelection::prompt("untitled-prompt"));
    EXPECT_EQ(list()->statusText(), "Created Untitled Prompt");
    EXPECT_FALSE(home->showsPlaceholder());
    Prompt review = makePrompt("Code review", "Look for REVIEWERS");
    review.metadata.tags = { "work" };
    review.metadata.collection = "Team";
    ASSERT_TRUE(model->savePrompt(review, false));
    list()->newCollectionButton()->click();
    list()->newCollectionSheet()->saveButton()->click();
    EXPECT_EQ(model->selection(), LibrarySelection::promptsLibrary());
    // The two prompts may share an update second, so their order is not checked here.
    QStringList texts = rowTexts();
    ASSERT_EQ(texts.size(), 10);
    std::sort(texts.begin() + 8, texts.end());
    EXPECT_EQ(texts,
        QStringList(
            { "All Prompts (2)", "Favourites (0)", "[Collections]", "Team (1)", "Untitled Collection (0)",
                "[Tags]", "#work (1)", "[All Prompts]", "code-review", "untitled-prompt" }));
    list()->filterField()->setText("reviewers");
    EXPECT_EQ(rowTexts().mid(7), QStringList({ "[All Prompts]", "code-review" }));
    list()->filterField()->setText("");
    list()->activate(6);
    EXPECT_EQ(list()->scope(), PromptScope::tag("work"));
    EXPECT_EQ(rowTexts().mid(7), QStringList({ "[#work]", "code-review" }));

    list()->setScope(PromptScope::all());
    QMenu *menu = list()->contextMenuFor(rowOfPrompt("code-review"), nullptr);
    ASSERT_NE(menu, nullptr);
    menu->actions().at(0)->trigger();
    EXPECT_TRUE(model->prompt("code-review")->metadata.isFavourite);
    EXPECT_EQ(list()->statusText(), "Code review added to Favourites");
    list()->activate(rowOfPrompt("code-review"));
    EXPECT_EQ(model->selection(), LibrarySelection::prompt("code-review"));
    EXPECT_EQ(list()->highlightedRow(), rowOfPrompt("code-review"));
    // Delete asks first, as the editor's button does; Cancel keeps it.
    answers = { 1 };
    menu->actions().at(1)->trigger();
    EXPECT_TRUE(model->prompt("code-review"));
    EXPECT_EQ(asked.last(), "Delete Code review?");
    answers = { 0 };
    menu->actions().at(1)->trigger();
    delete menu;
    EXPECT_EQ(list()->statusText(), "Deleted Code review");
    EXPECT_FALSE(model->prompt("code-review"));
    EXPECT_EQ(model->selection(), LibrarySelection::promptsLibrary());
    EXPECT_TRUE(home->showsPlaceholder());
}

TEST_F(PromptsHomeGuiTest, EditorSavesAndGuardsItsEdits)
{
    makePrompt("First", "one");
    makePrompt("Second", "two");
    ASSERT_TRUE(model->navigate(LibrarySelection::prompt("first")));
    EXPECT_EQ(editor()->saveButton()->text(), "Saved");
    EXPECT_FALSE(editor()->saveButton()->isEnabled());
    EXPECT_EQ(editor()->bodyEditor()->text(), "one");
    emit editor()->bodyEditor()->textEdited("one edited");
    EXPECT_EQ(editor()->saveButton()->text(), "Save");
    EXPECT_TRUE(editor()->header()->unsavedShown());

    // Stay, a failed save, close and quit: all refused without the SOP alert, edits kept.
    answers = { 2 };
    EXPECT_FALSE(model->navigate(LibrarySelection::prompt("second")));
    // Said what it is about, as the skill editor's question is.
    EXPECT_EQ(told.last(), "Changes to First haven't been saved yet.");
    const QString index = PromptStore::promptsRoot() + "/library.json";
    const QByteArray stored = readAll(index);
    writeFile(index, "{ not json");
    answers = { 0 };
    EXPECT_FALSE(model->navigate(LibrarySelection::prompt("second")));
    EXPECT_TRUE(editor()->header()->saveErrorText().startsWith("Couldn't save prompt: "));
    int alerts = 0;
    answers = { 2 };
    EXPECT_FALSE(PendingSaveLifecyclePrompt::shouldProceed(PendingSaveLifecyclePrompt::Context::quit,
        &pendingSaves, [&](const PendingSaveLifecyclePrompt::Alert &) { return ++alerts, 1; }));
    EXPECT_EQ(alerts, 0);
    EXPECT_EQ(editor()->draft()->body, "one edited");
    EXPECT_EQ(model->selection(), LibrarySelection::prompt("first"));

    writeFile(index, stored);
    answers = { 0 };
    EXPECT_TRUE(model->navigate(LibrarySelection::prompt("second")));
    EXPECT_EQ(PromptStore::loadPrompt("first")->body, "one edited");
    EXPECT_EQ(editor()->draft()->metadata.slug, "second");

    // Discard, then back: the stored text.
    emit editor()->bodyEditor()->textEdited("two edited");
    answers = { 1 };
    EXPECT_TRUE(model->navigate(LibrarySelection::promptsLibrary()));
    ASSERT_TRUE(model->navigate(LibrarySelection::prompt("second")));
    EXPECT_EQ(editor()->bodyEditor()->text(), "two");
    EXPECT_EQ(asked.size(), 5);

    // Metadata commits through the form, then Save.
    editor()->form()->collectionField()->setText("  Team ");
    emit editor()->form()->collectionCommitRequested();
    editor()->form()->tagField()->setText(" a ");
    editor()->form()->addTagButton()->click();
    editor()->form()->tagField()->setText("a");
    editor()->form()->addTagButton()->click();
    EXPECT_EQ(editor()->form()->tagField()->text(), "");
    emit editor()->header()->favouriteToggled(true);
    EXPECT_EQ(editor()->header()->favouriteToggle()->text(), "Favourited");
    editor()->saveButton()->click();
    const std::optional<Prompt> saved = PromptStore::loadPrompt("second");
    EXPECT_EQ(saved->metadata.collection, "Team");
    EXPECT_EQ(saved->metadata.tags, QStringList({ "a" }));
    EXPECT_TRUE(saved->metadata.isFavourite);
    EXPECT_EQ(editor()->form()->tagTexts(), QStringList({ "#a" }));
    EXPECT_FALSE(editor()->isDirty());

    // The editor's own Delete asks what the list's menu asks, and nothing
    // of the edits that go with it; Cancel keeps everything.
    emit editor()->bodyEditor()->textEdited("gone anyway");
    answers = { 1 };
    editor()->deleteButton()->click();
    EXPECT_EQ(asked.size(), 6);
    EXPECT_EQ(asked.last(), "Delete Second?");
    EXPECT_TRUE(PromptStore::loadPrompt("second"));
    EXPECT_TRUE(editor()->isDirty());
    answers = { 0 };
    editor()->deleteButton()->click();
    EXPECT_EQ(asked.size(), 7);
    EXPECT_FALSE(PromptStore::loadPrompt("second"));
    EXPECT_EQ(list()->statusText(), "Deleted Second");
    EXPECT_TRUE(home->showsPlaceholder());
    ASSERT_TRUE(model->navigate(LibrarySelection::prompt("nobody")));
    EXPECT_TRUE(editor()->showsNotFound());
}

// A new prompt shows in the list even when the list's scope would hide it:
// the list goes back to every prompt and scrolls to the new one.
TEST_F(PromptsHomeGuiTest, ANewPromptComesIntoViewWhateverTheScope)
{
    for (int index = 0; index < 40; ++index)
        makePrompt(QString("Prompt %1").arg(index, 2, 10, QChar('0')));
    list()->setScope(PromptScope::favourites());
    QCoreApplication::processEvents();
    list()->newPromptButton()->click();
    ASSERT_EQ(model->selection(), LibrarySelection::prompt("untitled-prompt"));
    QCoreApplication::processEvents();
    EXPECT_EQ(list()->scope(), PromptScope::all());
    const int row = rowOfPrompt("untitled-prompt");
    ASSERT_GE(row, 0);
    EXPECT_EQ(list()->highlightedRow(), row);
    QListWidget *view = list()->list();
    // Scrolled to it where it lay below the view; the list's order decides whether it must.
    EXPECT_TRUE(tandrel::test::waitUntil(
        [&] { return view->viewport()->rect().contains(view->visualItemRect(view->item(row)).center()); },
        10000))
        << "the new prompt came into view";
    const QRect shown = view->visualItemRect(view->item(row));
    EXPECT_TRUE(view->viewport()->rect().contains(shown.center()))
        << shown.y() << " outside " << view->viewport()->height();
}
