#include "Library/PromptStore.h"
#include "LibraryModelFixture.h"

#include <QFile>
#include <QFileInfo>

using tandrel::test::LibraryModelFixture;
using tandrel::test::SignalLog;

namespace {

QStringList slugs(const QList<Prompt> &prompts)
{
    QStringList result;
    for (const Prompt &prompt : prompts)
        result.append(prompt.metadata.slug);
    return result;
}

QString readText(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

class LibraryModelPrompts : public LibraryModelFixture
{
protected:
    Prompt storePrompt(const QString &slug, std::function<void(PromptMetadata &)> edit = {})
    {
        Prompt prompt;
        prompt.metadata.slug = slug;
        prompt.metadata.name = slug;
        prompt.metadata.createdAt = at(100);
        prompt.body = QStringLiteral("text of ") + slug;
        if (edit)
            edit(prompt.metadata);
        return PromptStore::save(prompt);
    }
};

TEST_F(LibraryModelPrompts, ReloadSortsAndAnnouncesInOrder)
{
    storePrompt("a", [](PromptMetadata &m) {
        m.collection = "beta";
        m.tags = { "b", "A" };
    });
    storePrompt("b", [](PromptMetadata &m) {
        m.collection = "Alpha";
        m.isFavourite = true;
        m.tags = { "b" };
    });
    PromptLibrary index = PromptStore::loadLibrary();
    index.prompts[0].updatedAt = at(500);
    index.prompts[1].updatedAt = at(100);
    PromptStore::saveLibrary(index);
    auto model = makeModel();
    SignalLog log(*model);
    model->reloadPrompts();
    EXPECT_EQ(log.text(), SignalLog::text((QStringList { "prompts", "promptCollections", "promptTags" })));
    EXPECT_EQ(slugs(model->prompts()), (QStringList { "a", "b" }));
    EXPECT_EQ(model->promptCollections(), (QStringList { "Alpha", "beta" }));
    EXPECT_EQ(model->promptTags(), (QStringList { "A", "b" }));
    EXPECT_EQ(slugs(model->favouritePrompts()), QStringList { "b" });
    EXPECT_EQ(slugs(model->promptsInCollection("beta")), QStringList { "a" });
    EXPECT_EQ(slugs(model->promptsWithTag("b")), (QStringList { "a", "b" }));
    EXPECT_TRUE(model->promptsWithTag("B").isEmpty());
}

TEST_F(LibraryModelPrompts, CreateBlankPrompt)
{
    auto model = makeModel();
    const std::optional<Prompt> first = model->createBlankPrompt("Untitled Prompt");
    ASSERT_TRUE(first.has_value()) << model->lastErrorText().toStdString();
    EXPECT_EQ(first->metadata.slug, "untitled-prompt");
    EXPECT_EQ(first->metadata.name, "Untitled Prompt");
    EXPECT_EQ(readText(PromptStore::promptsRoot() + "/untitled-prompt/PROMPT.md"),
        "# Untitled Prompt\n\nWrite the reusable prompt here.");
    EXPECT_EQ(model->selection(), LibrarySelection::prompt("untitled-prompt"));
    EXPECT_EQ(model->createBlankPrompt("Untitled Prompt")->metadata.slug, "untitled-prompt-2");
    EXPECT_EQ(model->createBlankPrompt(" \t")->metadata.name, "Untitled Prompt");

    const std::optional<Prompt> padded = model->createBlankPrompt("  Review  ");
    EXPECT_EQ(padded->metadata.name, "  Review  ");
    EXPECT_EQ(PromptStore::loadPrompt("review")->metadata.name, "  Review  ");
    EXPECT_EQ(padded->body, "#   Review  \n\nWrite the reusable prompt here.");
    EXPECT_EQ(model->createBlankPrompt("???")->metadata.slug, "prompt");
}

TEST_F(LibraryModelPrompts, CreatePromptFromText)
{
    auto model = makeModel();
    const std::optional<Prompt> extracted
        = model->createPrompt("   ", "Check the logs.", QStringLiteral("lint"), QStringLiteral("docs/a.md"));
    ASSERT_TRUE(extracted.has_value());
    EXPECT_EQ(extracted->metadata.name, "Extracted Prompt");
    EXPECT_EQ(extracted->metadata.slug, "extracted-prompt");
    EXPECT_EQ(extracted->body, "Check the logs.");
    EXPECT_EQ(extracted->metadata.originSkillSlug, QStringLiteral("lint"));
    EXPECT_EQ(extracted->metadata.originRelativePath, QStringLiteral("docs/a.md"));
    EXPECT_EQ(model->createPrompt("", "x", std::nullopt, std::nullopt)->metadata.slug, "extracted-prompt-2");
    EXPECT_EQ(
        model->createPrompt("%%", "x", std::nullopt, std::nullopt)->metadata.slug, "extracted-prompt-3");
}

TEST_F(LibraryModelPrompts, CreateRefusesASlugHeldByAnEntryWithoutPROMPTmd)
{
    storePrompt("untitled-prompt");
    QFile::remove(PromptStore::promptsRoot() + "/untitled-prompt/PROMPT.md");
    auto model = makeModel();
    SignalLog log(*model);
    EXPECT_FALSE(model->createBlankPrompt("Untitled Prompt").has_value());
    EXPECT_EQ(model->lastError(),
        QStringLiteral("Couldn't create prompt: A prompt with slug 'untitled-prompt' already exists."));
    EXPECT_EQ(log.text(), SignalLog::text(QStringList { "lastError" }));
    EXPECT_FALSE(model->selection().has_value());
}

TEST_F(LibraryModelPrompts, CreatePromptCollection)
{
    auto model = makeModel();
    EXPECT_TRUE(model->createPromptCollection(" Daily "));
    EXPECT_EQ(model->promptCollections(), QStringList { "Daily" });
    EXPECT_EQ(model->selection(), LibrarySelection::promptsLibrary());
    EXPECT_TRUE(model->createPromptCollection("Daily"));
    EXPECT_EQ(PromptStore::loadLibrary().collections, QStringList { "Daily" });
    EXPECT_FALSE(model->createPromptCollection("   "));
}

TEST_F(LibraryModelPrompts, CreatePromptCollectionNeverReplacesAnUnreadableIndex)
{
    storePrompt("keep");
    const QString index = PromptStore::promptsRoot() + "/library.json";
    RecordFile::writeText(index, QStringLiteral("{ not json"));
    auto model = makeModel();
    EXPECT_FALSE(model->createPromptCollection("New"));
    EXPECT_TRUE(model->lastErrorText().startsWith("Couldn't add prompt collection: "));
    EXPECT_EQ(readText(index), "{ not json");
}

TEST_F(LibraryModelPrompts, SaveAndDelete)
{
    const Prompt stored = storePrompt("p1");
    storePrompt("p2");
    auto model = makeModel();
    Prompt edited = stored;
    edited.body = QStringLiteral("new text");
    EXPECT_TRUE(model->savePrompt(edited, false));
    EXPECT_FALSE(model->selection().has_value());
    EXPECT_EQ(model->prompt("p1")->body, "new text");
    EXPECT_TRUE(model->savePrompt(edited, true));
    EXPECT_EQ(model->selection(), LibrarySelection::prompt("p1"));

    EXPECT_TRUE(model->deletePrompt("p2"));
    EXPECT_EQ(model->selection(), LibrarySelection::prompt("p1")) << "another prompt: selection stays";
    EXPECT_TRUE(model->deletePrompt("p1"));
    EXPECT_EQ(model->selection(), LibrarySelection::promptsLibrary());
    EXPECT_TRUE(model->prompts().isEmpty());
}

TEST_F(LibraryModelPrompts, FailedDeleteLeavesTheListsAlone)
{
    storePrompt("keep");
    auto model = makeModel();
    SignalLog log(*model);
    EXPECT_FALSE(model->deletePrompt(".."));
    EXPECT_TRUE(model->lastErrorText().startsWith("Couldn't delete prompt: "));
    EXPECT_EQ(log.text(), SignalLog::text(QStringList { "lastError" }));
    EXPECT_EQ(slugs(model->prompts()), QStringList { "keep" });
}

TEST_F(LibraryModelPrompts, SuccessClearsAnEarlierFailure)
{
    auto model = makeModel();
    EXPECT_FALSE(model->deletePrompt(""));
    ASSERT_TRUE(model->lastError().has_value());
    EXPECT_TRUE(model->createBlankPrompt("Fine").has_value());
    EXPECT_FALSE(model->lastError().has_value());
}
