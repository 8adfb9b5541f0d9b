#include "Core/TandrelJson.h"
#include "Library/SkillFileLanguage.h"
#include "Library/SkillLibrary.h"
#include "Library/SkillOrigin.h"

#include <gtest/gtest.h>

namespace {

std::optional<SkillMetadata> metadata(const char *json)
{
    return SkillMetadata::fromJson(TandrelJson::decodeObject(json).value());
}

std::optional<SkillLibrary> library(const char *json)
{
    return SkillLibrary::fromJson(TandrelJson::decodeObject(json).value());
}

const char *const publication
    = R"("githubPublication":{"repoURL":"https://github.com/a/b","visibility":"public",)"
      R"("lastPublishedPackageHash":"sha256:x","lastPublishedAt":"2025-01-01T00:00:00Z","branch":"main"})";

} // namespace

TEST(SkillRecords, SlugOnlyMetadataTakesDefaultsAndWritesThemBack)
{
    const auto meta = metadata(R"({"slug":"notes"})");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->name, "notes");
    EXPECT_TRUE(meta->description.isEmpty());
    EXPECT_FALSE(meta->collection);
    EXPECT_TRUE(meta->tags.isEmpty());
    EXPECT_FALSE(meta->isFavourite);
    EXPECT_TRUE(meta->contentHash.isEmpty());
    EXPECT_TRUE(meta->packageHash.isEmpty());
    EXPECT_FALSE(meta->isPackageRoot);
    EXPECT_EQ(meta->createdAt, meta->updatedAt);
    EXPECT_LE(std::abs(meta->createdAt.secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_EQ(meta->toJson().keys(),
        (QStringList { "contentHash", "createdAt", "description", "isFavourite", "isPackageRoot", "name",
            "packageHash", "slug", "tags", "updatedAt" }));
}

TEST(SkillRecords, MetadataDecodingTable)
{
    const struct
    {
        std::string json;
        bool decodes;
    } cases[] = {
        { R"({"slug":"a","name":null})", true },
        { R"({"name":"a"})", false },
        { R"({"slug":null})", false },
        { R"({"slug":"a","tags":"a"})", false },
        { R"({"slug":"a","name":3})", false },
        { R"({"slug":"a",)" + std::string(publication) + "}", true },
        { R"({"slug":"a","githubPublication":{"repoURL":"u","visibility":"public","lastPublishedPackageHash":"h",)"
          R"("lastPublishedAt":"2025-01-01T00:00:00Z"}})",
            false },
        { R"({"slug":"a","githubPublication":{"repoURL":"u","visibility":"internal","lastPublishedPackageHash":"h",)"
          R"("lastPublishedAt":"2025-01-01T00:00:00Z","branch":"main"}})",
            false },
        { R"({"slug":"a","createdAt":"2025-01-01"})", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(metadata(c.json.c_str()).has_value(), c.decodes) << c.json;
    EXPECT_EQ(metadata(R"({"slug":"a","name":null})")->name, "a");
    EXPECT_EQ(metadata(R"({"slug":"a","contentHash":"sha256:c"})")->packageHash, "sha256:c");
    const auto published = metadata((R"({"slug":"a",)" + std::string(publication) + "}").c_str());
    EXPECT_FALSE(published->githubPublication->lastPublishedCommit);
    EXPECT_EQ(published->githubPublication->visibility, GitHubRepositoryVisibility::publicRepo);
    EXPECT_FALSE(published->githubPublication->toJson().contains("lastPublishedCommit"));
}

TEST(SkillRecords, IndexIsAllOrNothingAndKeepsSyncTargets)
{
    const auto empty = library("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, SkillLibrary::empty());
    EXPECT_EQ(TandrelJson::encodeLine(empty->toJson()), R"({"collections":[],"skills":[],"syncTargets":[]})");
    EXPECT_FALSE(library(R"({"skills":[{"slug":"a"},{"name":"no slug"}]})"));
    EXPECT_FALSE(library(R"({"syncTargets":[{"label":"l","path":"/p"}]})"));

    const auto withTarget = library(
        R"({"syncTargets":[{"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","label":"l","path":"/p"}]})");
    ASSERT_TRUE(withTarget);
    const SkillSyncTarget &target = withTarget->syncTargets.first();
    EXPECT_TRUE(target.enabled);
    EXPECT_FALSE(target.lastSyncAt);
    EXPECT_TRUE(target.lastPushedHashes.isEmpty());
    EXPECT_TRUE(target.disabledSkillSlugs.isEmpty());
    EXPECT_EQ(target.toJson()["id"].toString(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    EXPECT_EQ(SkillLibrary::fromJson(withTarget->toJson()), withTarget);
}

TEST(SkillRecords, AllTagsInFirstMetOrder)
{
    SkillLibrary index;
    SkillMetadata first;
    first.tags = { "b", "a" };
    SkillMetadata second;
    second.tags = { "a", "c", "B" };
    index.skills = { first, second };
    EXPECT_EQ(index.allTags(), (QStringList { "b", "a", "c", "B" }));
}

TEST(SkillRecords, FileLanguageAndOrigins)
{
    const struct
    {
        const char *name;
        SkillFileLanguage language;
    } cases[] = { { "SKILL.md", SkillFileLanguage::markdown }, { "config.YML", SkillFileLanguage::yaml },
        { "index.ts", SkillFileLanguage::javascript }, { "Info.plist", SkillFileLanguage::xml },
        { "Makefile", SkillFileLanguage::plainText }, { "data.csv", SkillFileLanguage::plainText } };
    for (const auto &c : cases)
        EXPECT_EQ(SkillFileLanguages::infer(c.name), c.language) << c.name;
    EXPECT_EQ(skillFileLanguageFromRawValue("plainText"), SkillFileLanguage::plainText);
    EXPECT_FALSE(skillFileLanguageFromRawValue("Markdown"));

    EXPECT_EQ(SkillOrigin::projectStep("p", "s").originProjectId(), "p");
    EXPECT_FALSE(SkillOrigin::projectStep("p", "s").originSessionId());
    EXPECT_EQ(SkillOrigin::session("x").originSessionId(), "x");
    EXPECT_NE(SkillOrigin::projectStep("p", "s"), SkillOrigin::projectStep("p", "t"));
    EXPECT_EQ(SkillOrigin::none(), SkillOrigin::none());
}
