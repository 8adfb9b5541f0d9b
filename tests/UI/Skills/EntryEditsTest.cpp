#include "Library/PromptMetadata.h"
#include "Library/SkillMetadata.h"
#include "UI/Skills/EntryMetadataEdits.h"
#include "UI/Skills/PromptListFilter.h"
#include "UI/Skills/PromptScope.h"

#include <gtest/gtest.h>

TEST(EntryMetadataEdits, CollectionCommits)
{
    struct Case
    {
        std::optional<QString> before;
        QString field;
        std::optional<QString> after;
    };
    const QList<Case> cases {
        { std::nullopt, "  Work \n", "Work" },
        { "Work", "   ", std::nullopt },
        { std::nullopt, "", std::nullopt },
        { "Work", "Work", "Work" },
    };
    for (const Case &test : cases) {
        SkillMetadata metadata;
        metadata.collection = test.before;
        EXPECT_TRUE(EntryMetadataEdits::commitCollection(metadata, test.field));
        EXPECT_EQ(metadata.collection, test.after) << test.field.toStdString();
    }
}

TEST(EntryMetadataEdits, TagCommitsAndRemovals)
{
    struct Case
    {
        QStringList before;
        QString field;
        bool dirty;
        QStringList after;
        QString fieldAfter;
    };
    const QList<Case> cases {
        { { "a" }, "  b \t", true, { "a", "b" }, "" },
        { { "a", "b" }, "b", false, { "a", "b" }, "" },
        { { "a" }, "A", true, { "a", "A" }, "" },
        { { "a" }, "   ", false, { "a" }, "   " },
        { { "a" }, "\n", false, { "a" }, "\n" },
    };
    for (const Case &test : cases) {
        PromptMetadata metadata;
        metadata.tags = test.before;
        QString field = test.field;
        EXPECT_EQ(EntryMetadataEdits::commitTag(metadata, field), test.dirty) << test.field.toStdString();
        EXPECT_EQ(metadata.tags, test.after);
        EXPECT_EQ(field, test.fieldAfter);
    }
    SkillMetadata twice;
    twice.tags = { "x", "y", "x", "z" };
    EXPECT_TRUE(EntryMetadataEdits::removeTag(twice, "x"));
    EXPECT_EQ(twice.tags, QStringList({ "y", "z" }));
    EXPECT_TRUE(EntryMetadataEdits::removeTag(twice, "absent"));

    for (const auto &[field, enabled] :
        QList<std::pair<QString, bool>> { { "  ", false }, { "\t", false }, { "\n", true }, { "a", true } })
        EXPECT_EQ(EntryMetadataEdits::canAddTag(field), enabled) << field.toStdString();
}

TEST(PromptListFilter, QueryAndScopeTitles)
{
    const auto prompt = [](const QString &slug, const QString &name, const QString &body = {},
                            std::optional<QString> collection = std::nullopt, QStringList tags = {}) {
        Prompt made;
        made.metadata.slug = slug;
        made.metadata.name = name;
        made.body = body;
        made.metadata.collection = collection;
        made.metadata.tags = tags;
        return made;
    };
    const QList<Prompt> prompts { prompt("review", "code review"),
        prompt("b", "Other", "mentions REVIEW inside"), prompt("c", "Third", {}, "Reviewers"),
        prompt("d", "Fourth", {}, std::nullopt, { "prereview" }), prompt("review-slug-only", "Nothing") };
    const auto slugsOf = [](const QList<Prompt> &list) {
        QStringList result;
        for (const Prompt &item : list)
            result << item.metadata.slug;
        return result;
    };
    EXPECT_EQ(slugsOf(PromptListFilter::apply("REVIEW", prompts)), QStringList({ "review", "b", "c", "d" }));
    EXPECT_EQ(slugsOf(PromptListFilter::apply(" \n ", prompts)).size(), prompts.size());
    EXPECT_EQ(
        slugsOf(PromptListFilter::apply("  view \n", prompts)), QStringList({ "review", "b", "c", "d" }));
    EXPECT_EQ(PromptScope::all().title(), "All Prompts");
    EXPECT_EQ(PromptScope::favourites().title(), "Favourites");
    EXPECT_EQ(PromptScope::collection("Work").title(), "Work");
    EXPECT_EQ(PromptScope::tag("x").title(), "#x");
    EXPECT_NE(PromptScope::tag("x"), PromptScope::tag("X"));
}
