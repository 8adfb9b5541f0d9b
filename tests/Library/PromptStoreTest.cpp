#include "Library/PromptStore.h"
#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"
#include "Library/PromptStoreError.h"
#include "Library/SkillStore.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString indexFile()
{
    return PromptStore::promptsRoot() + "/library.json";
}

QStringList slugs()
{
    QStringList result;
    for (const Prompt &prompt : PromptStore::listPrompts())
        result << prompt.metadata.slug;
    return result;
}

} // namespace

TEST(PromptStore, EntryDefaultsAndAllOrNothingIndex)
{
    const auto minimal
        = PromptMetadata::fromJson(*TandrelJson::decodeObject(R"({"slug":"a","isFavourite":null})"));
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->name, "a");
    EXPECT_TRUE(minimal->description.isEmpty());
    EXPECT_TRUE(minimal->contentHash.isEmpty());
    EXPECT_FALSE(minimal->collection);
    EXPECT_TRUE(minimal->tags.isEmpty());
    EXPECT_FALSE(minimal->isFavourite);
    EXPECT_FALSE(minimal->originSkillSlug);
    EXPECT_FALSE(minimal->originRelativePath);
    EXPECT_EQ(minimal->createdAt, minimal->updatedAt);

    EXPECT_FALSE(
        PromptLibrary::fromJson(*TandrelJson::decodeObject(R"({"prompts":[{"slug":"a","tags":"x"}]})")));
    EXPECT_EQ(
        PromptLibrary::fromJson(*TandrelJson::decodeObject(R"({"prompts":[{"slug":"a"}]})"))->collections,
        QStringList {});
    EXPECT_TRUE(
        PromptLibrary::fromJson(*TandrelJson::decodeObject(R"({"collections":["c"]})"))->prompts.isEmpty());

    PromptLibrary library;
    PromptMetadata x, y;
    x.tags = { "x", "y" };
    y.tags = { "y", "z", "x" };
    library.prompts = { x, y };
    EXPECT_EQ(library.allTags(), (QStringList { "x", "y", "z" }));
}

TEST(PromptStore, CreateSaveListAndCollections)
{
    tandrel::test::TempLibrary library;
    const Prompt first
        = PromptStore::create("Review Code", "Check a/b", QString("skill"), QString("refs/x.md"));
    EXPECT_EQ(first.metadata.slug, "review-code");
    EXPECT_EQ(first.metadata.name, "Review Code");
    EXPECT_EQ(first.metadata.contentHash, SkillStore::contentHash("Check a/b"));
    EXPECT_EQ(first.metadata.originSkillSlug, "skill");
    EXPECT_EQ(*RecordFile::read(PromptStore::promptsRoot() + "/review-code/PROMPT.md"), "Check a/b");
    EXPECT_FALSE(RecordFile::read(PromptStore::promptsRoot() + "/review-code/prompt.json")
                     ->contains("\"collection\""));

    PromptStore::create("Second", "2", std::nullopt, std::nullopt);
    Prompt changed = first;
    changed.body = "changed";
    changed.metadata.collection = "Work";
    const Prompt stored = PromptStore::save(changed);
    EXPECT_EQ(stored.metadata.contentHash, SkillStore::contentHash("changed"));
    EXPECT_EQ(stored.metadata.createdAt, first.metadata.createdAt);
    EXPECT_GE(stored.metadata.updatedAt, first.metadata.updatedAt);
    changed.metadata.collection = "";
    PromptStore::save(changed);
    changed.metadata.collection = "Work";
    PromptStore::save(changed);
    EXPECT_EQ(slugs(), (QStringList { "review-code", "second" }));
    EXPECT_EQ(PromptStore::loadLibrary().collections, QStringList { "Work" });
    EXPECT_EQ(PromptStore::loadPrompt("review-code")->body, "changed");
    EXPECT_FALSE(PromptStore::loadPrompt("nope"));
}

TEST(PromptStore, CreateRefusals)
{
    tandrel::test::TempLibrary library;
    try {
        PromptStore::create("!!!", "x", std::nullopt, std::nullopt);
        FAIL();
    } catch (const PromptStoreError &error) {
        EXPECT_EQ(error.description(), "Prompt name produced an empty slug.");
    }
    PromptStore::create("taken", "x", std::nullopt, std::nullopt);
    const QByteArray before = *RecordFile::read(indexFile());
    try {
        PromptStore::create("Taken", "y", std::nullopt, std::nullopt);
        FAIL();
    } catch (const PromptStoreError &error) {
        EXPECT_EQ(error.description(), "A prompt with slug 'taken' already exists.");
    }
    EXPECT_EQ(*RecordFile::read(indexFile()), before);
    EXPECT_EQ(PromptStore::loadPrompt("taken")->body, "x");
}

TEST(PromptStore, MissingBodiesAndDeletes)
{
    tandrel::test::TempLibrary library;
    for (const char *name : { "a", "b", "c" })
        PromptStore::create(name, name, std::nullopt, std::nullopt);
    QDir(PromptStore::promptsRoot() + "/b").removeRecursively();
    EXPECT_EQ(slugs(), (QStringList { "a", "c" }));
    PromptStore::deletePrompt("b"); // folder already gone: the entry still goes
    EXPECT_EQ(PromptStore::loadLibrary().prompts.size(), 2);
    PromptStore::deletePrompt("a");
    EXPECT_FALSE(QFileInfo::exists(PromptStore::promptsRoot() + "/a"));
    EXPECT_EQ(slugs(), QStringList { "c" });
    for (const char *bad : { "", "..", "a/b" })
        EXPECT_THROW(PromptStore::deletePrompt(bad), TandrelError) << bad;
    EXPECT_TRUE(QFileInfo::exists(PromptStore::promptsRoot() + "/c/PROMPT.md"));
}

TEST(PromptStore, AnUndecodableIndexIsNeverOverwritten)
{
    tandrel::test::TempLibrary library;
    PromptStore::create("kept", "k", std::nullopt, std::nullopt);
    const QByteArray damaged = R"({"prompts":[{"slug":"kept"},{"slug":"bad","tags":"x"}]})";
    writeBytes(indexFile(), damaged);
    EXPECT_TRUE(PromptStore::listPrompts().isEmpty());
    EXPECT_EQ(PromptStore::loadLibrary(), PromptLibrary::empty());
    for (const auto &write : std::initializer_list<std::function<void()>> {
             [] { PromptStore::create("new", "n", std::nullopt, std::nullopt); },
             [] { PromptStore::deletePrompt("kept"); },
             [] { PromptStore::saveLibrary(PromptLibrary::empty()); } }) {
        try {
            write();
            ADD_FAILURE() << "expected a refusal";
        } catch (const PromptStoreError &error) {
            EXPECT_EQ(error.errorCase(), PromptStoreError::Case::unreadableIndex);
        }
    }
    EXPECT_EQ(*RecordFile::read(indexFile()), damaged);
    EXPECT_TRUE(QFileInfo::exists(PromptStore::promptsRoot() + "/kept/PROMPT.md"));
    EXPECT_FALSE(QFileInfo::exists(PromptStore::promptsRoot() + "/new"));
}

TEST(PromptStore, PromptMdIsNeverReadThroughALinkOut)
{
    tandrel::test::TempLibrary library;
    writeBytes(library.tempPath() + "/secret.txt", "root:x:0:0:secret");
    for (const char *name : { "leaky", "inner" })
        PromptStore::create(name, name, std::nullopt, std::nullopt);
    const QString leaky = PromptStore::promptsRoot() + "/leaky/PROMPT.md";
    const QString inner = PromptStore::promptsRoot() + "/inner/PROMPT.md";
    writeBytes(PromptStore::promptsRoot() + "/inner/real.md", "kept inside");
    QFile::remove(leaky);
    QFile::remove(inner);
    ASSERT_TRUE(QFile::link(library.tempPath() + "/secret.txt", leaky));
    ASSERT_TRUE(QFile::link("real.md", inner));
    EXPECT_EQ(slugs(), QStringList { "inner" });
    EXPECT_EQ(PromptStore::listPrompts().first().body, "kept inside");
}
