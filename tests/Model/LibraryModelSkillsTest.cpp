#include "Library/SkillStore.h"
#include "LibraryModelFixture.h"

#include <QFile>
#include <QFileInfo>

using tandrel::test::LibraryModelFixture;
using tandrel::test::SignalLog;

namespace {

QStringList slugs(const QList<Skill> &skills)
{
    QStringList result;
    for (const Skill &skill : skills)
        result.append(skill.metadata.slug);
    return result;
}

QSet<QString> slugSet(const QList<Skill> &skills)
{
    const QStringList list = slugs(skills);
    return QSet<QString>(list.begin(), list.end());
}

QString readText(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

class LibraryModelSkills : public LibraryModelFixture
{
protected:
    // Stores a skill through the store, then sets its updatedAt in the index.
    Skill storeSkill(const QString &slug, std::function<void(SkillMetadata &)> edit = {},
        const QString &body = QStringLiteral("---\nname: x\n---\nbody"))
    {
        Skill skill;
        skill.metadata.slug = slug;
        skill.metadata.name = slug;
        skill.metadata.createdAt = at(100);
        skill.body = body;
        if (edit)
            edit(skill.metadata);
        return SkillStore::save(skill);
    }
    void setUpdatedAt(const QString &slug, qint64 seconds)
    {
        SkillLibrary index = SkillStore::loadLibrary();
        for (SkillMetadata &entry : index.skills) {
            if (entry.slug == slug)
                entry.updatedAt = at(seconds);
        }
        SkillStore::saveLibrary(index);
    }
};

TEST_F(LibraryModelSkills, ReloadSortsAndAnnouncesInOrder)
{
    storeSkill("a", [](SkillMetadata &m) {
        m.collection = "beta";
        m.tags = { "z", "B" };
        m.bundle = "pack";
    });
    storeSkill("b", [](SkillMetadata &m) {
        m.collection = "Alpha";
        m.tags = { "a" };
        m.bundle = " pack";
    });
    storeSkill("c", [](SkillMetadata &m) {
        m.collection = "alpha";
        m.bundle = "external";
        m.sourceLabel = "github.com/x";
    });
    storeSkill("d", [](SkillMetadata &m) { m.bundle = ""; });
    setUpdatedAt("a", 100);
    setUpdatedAt("b", 300);
    setUpdatedAt("c", 100);
    setUpdatedAt("d", 200);
    auto model = makeModel();
    SignalLog log(*model);
    model->reloadSkills();
    EXPECT_EQ(
        log.text(), SignalLog::text((QStringList { "skills", "collections", "allTags", "allBundles" })));
    EXPECT_EQ(slugs(model->skills()), (QStringList { "b", "d", "a", "c" })) << "equal dates keep index order";
    EXPECT_EQ(model->collections(), (QStringList { "Alpha", "alpha", "beta" }));
    EXPECT_EQ(model->allTags(), (QStringList { "B", "a", "z" }));
    EXPECT_EQ(model->allBundles(), (QStringList { "", " pack", "pack" })) << "external skills have no bundle";
}

TEST_F(LibraryModelSkills, TagsComeFromTheIndexEvenWithoutSKILLmd)
{
    storeSkill("gone", [](SkillMetadata &m) { m.tags = { "orphan-tag" }; });
    QFile::remove(SkillStore::skillsRoot() + "/gone/SKILL.md");
    auto model = makeModel();
    EXPECT_TRUE(model->skills().isEmpty());
    EXPECT_EQ(model->allTags(), QStringList { "orphan-tag" });
}

TEST_F(LibraryModelSkills, VisibilityAndQueries)
{
    storeSkill("native", [](SkillMetadata &m) {
        m.isFavourite = true;
        m.collection = "Work";
        m.tags = { "t" };
    });
    storeSkill("spaces", [](SkillMetadata &m) { m.sourceLabel = "   "; });
    storeSkill("external", [](SkillMetadata &m) {
        m.sourceLabel = "repo";
        m.isFavourite = true;
    });
    storeSkill("bundled", [](SkillMetadata &m) {
        m.bundle = "kit";
        m.isFavourite = true;
    });
    storeSkill("empty-bundle", [](SkillMetadata &m) { m.bundle = ""; });
    auto model = makeModel();
    EXPECT_EQ(slugSet(model->visibleSkills()), (QSet<QString> { "native", "spaces" }));
    EXPECT_EQ(model->standaloneSkills(), model->visibleSkills());
    EXPECT_EQ(slugs(model->favouriteSkills()), QStringList { "native" });
    EXPECT_EQ(slugs(model->skillsInCollection("Work")), QStringList { "native" });
    EXPECT_TRUE(model->skillsInCollection("work").isEmpty()) << "exact match only";
    EXPECT_EQ(slugs(model->skillsWithTag("t")), QStringList { "native" });
    EXPECT_EQ(slugs(model->skillsInBundle("kit")), QStringList { "bundled" });
    EXPECT_EQ(slugs(model->skillsInBundle("")), QStringList { "empty-bundle" });
}

TEST_F(LibraryModelSkills, NestedDuplicateIsHiddenUntilOneByteDiffers)
{
    const QString lintText = QStringLiteral("---\nname: lint\n---\nRun the linter.");
    storeSkill("pack", {}, QStringLiteral("---\nname: pack\n---\nA pack."));
    storeSkill("lint", {}, lintText);
    QDir().mkpath(SkillStore::skillsRoot() + "/pack/lint");
    const QString nested = SkillStore::skillsRoot() + "/pack/lint/SKILL.md";
    RecordFile::writeText(nested, lintText);
    auto model = makeModel();
    EXPECT_EQ(slugs(model->visibleSkills()), QStringList { "pack" });

    RecordFile::writeText(nested, lintText + QStringLiteral("!"));
    EXPECT_EQ(slugSet(model->visibleSkills()), (QSet<QString> { "pack", "lint" }))
        << "read afresh on every query";
}

TEST_F(LibraryModelSkills, SkillLookupFallsBackToTheStore)
{
    auto model = makeModel();
    storeSkill("late");
    ASSERT_TRUE(model->skill("late").has_value());
    EXPECT_FALSE(model->skill("nope").has_value());
    EXPECT_FALSE(model->skill("..").has_value());
}

TEST_F(LibraryModelSkills, CreateBlankSkillFromTheTemplate)
{
    auto model = makeModel();
    const std::optional<Skill> first = model->createBlankSkill("Untitled Skill");
    ASSERT_TRUE(first.has_value()) << model->lastErrorText().toStdString();
    EXPECT_EQ(first->metadata.slug, "untitled-skill");
    EXPECT_EQ(first->metadata.name, "Untitled Skill");
    EXPECT_EQ(first->metadata.description, "Describe what this skill does in one line.");
    // The file names the skill by its folder, as agent tools require; the
    // library keeps the display name.
    EXPECT_EQ(readText(SkillStore::skillsRoot() + "/untitled-skill/SKILL.md"),
        "---\nname: untitled-skill\ndescription: Describe what this skill does in one line.\n---\n\n"
        "## Steps\n1. Replace this with the first step.");
    EXPECT_EQ(model->selection(), LibrarySelection::skill("untitled-skill"));
    EXPECT_EQ(model->createBlankSkill("Untitled Skill")->metadata.slug, "untitled-skill-2");
    EXPECT_TRUE(readText(SkillStore::skillsRoot() + "/untitled-skill-2/SKILL.md").contains("name: untitled-skill-2\n"));
    const std::optional<Skill> blank = model->createBlankSkill("   ");
    EXPECT_EQ(blank->metadata.slug, "untitled-skill-3");
    EXPECT_EQ(blank->metadata.name, "Untitled Skill");

    const std::optional<Skill> padded = model->createBlankSkill("  Deploy: prod  ");
    EXPECT_EQ(padded->metadata.slug, "deploy-prod");
    EXPECT_EQ(padded->metadata.name, "Deploy: prod");
    EXPECT_TRUE(readText(SkillStore::skillsRoot() + "/deploy-prod/SKILL.md").contains("\nname: deploy-prod\n"));

    const std::optional<Skill> punctuation = model->createBlankSkill("!!!");
    EXPECT_EQ(punctuation->metadata.slug, "skill");
    EXPECT_EQ(punctuation->metadata.name, "!!!");
    EXPECT_TRUE(readText(SkillStore::skillsRoot() + "/skill/SKILL.md").contains("\nname: skill\n"));

    // Reloaded from disk, the entries keep the display names.
    model->reloadSkills();
    ASSERT_TRUE(model->skill("deploy-prod").has_value());
    EXPECT_EQ(model->skill("deploy-prod")->metadata.name, "Deploy: prod");
}

TEST_F(LibraryModelSkills, CreateRefusesASlugHeldByAnEntryWithoutSKILLmd)
{
    storeSkill("notes");
    QFile::remove(SkillStore::skillsRoot() + "/notes/SKILL.md");
    auto model = makeModel();
    ASSERT_TRUE(model->navigate(LibrarySelection::favourites()));
    SignalLog log(*model);
    EXPECT_FALSE(model->createBlankSkill("Notes").has_value());
    EXPECT_EQ(model->lastError(),
        QStringLiteral("Couldn't create skill: A skill with slug 'notes' already exists."));
    EXPECT_EQ(log.text(), SignalLog::text(QStringList { "lastError" }));
    EXPECT_EQ(model->selection(), LibrarySelection::favourites());
}

TEST_F(LibraryModelSkills, CreateCollection)
{
    auto model = makeModel();
    EXPECT_TRUE(model->createCollection("  Ops  "));
    EXPECT_EQ(model->collections(), QStringList { "Ops" });
    EXPECT_EQ(model->selection(), LibrarySelection::collection("Ops"));
    EXPECT_TRUE(model->createCollection("Ops"));
    EXPECT_EQ(SkillStore::loadLibrary().collections, QStringList { "Ops" });

    SignalLog log(*model);
    EXPECT_FALSE(model->createCollection(" \n"));
    EXPECT_TRUE(log.names.isEmpty());
}

TEST_F(LibraryModelSkills, CreateCollectionNeverReplacesAnUnreadableIndex)
{
    storeSkill("keep");
    const QString index = SkillStore::skillsRoot() + "/library.json";
    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("garbage");
    file.close();
    const QByteArray before = *RecordFile::read(index);
    auto model = makeModel();
    EXPECT_FALSE(model->createCollection("New"));
    EXPECT_TRUE(model->lastErrorText().startsWith("Couldn't add collection: "));
    EXPECT_EQ(*RecordFile::read(index), before);
}

TEST_F(LibraryModelSkills, SaveSelectsOnlyWhenAsked)
{
    const Skill stored = storeSkill("s1");
    auto model = makeModel();
    Skill edited = stored;
    edited.body = QStringLiteral("---\nname: s1\n---\nnew body");
    EXPECT_TRUE(model->saveSkill(edited, false));
    EXPECT_FALSE(model->selection().has_value());
    EXPECT_EQ(model->skill("s1")->body, edited.body);
    EXPECT_TRUE(model->saveSkill(edited, true));
    EXPECT_EQ(model->selection(), LibrarySelection::skill("s1"));

    Skill unsafe = stored;
    unsafe.metadata.slug = "..";
    EXPECT_FALSE(model->saveSkill(unsafe, true));
    EXPECT_TRUE(model->lastErrorText().startsWith("Couldn't save skill: "));
}

TEST_F(LibraryModelSkills, DeleteMovesASelectionOfTheSkillOrItsFiles)
{
    struct Case
    {
        LibrarySelection selection;
        LibrarySelection after;
    };
    const Case cases[] = {
        { LibrarySelection::skill("s1"), LibrarySelection::skillsLibrary() },
        { LibrarySelection::skillFile("s1", "scripts/a.sh"), LibrarySelection::skillsLibrary() },
        { LibrarySelection::skill("s2"), LibrarySelection::skill("s2") },
        { LibrarySelection::prompt("s1"), LibrarySelection::prompt("s1") },
    };
    for (const Case &c : cases) {
        storeSkill("s1");
        storeSkill("s2");
        auto model = makeModel();
        ASSERT_TRUE(model->navigate(c.selection));
        EXPECT_TRUE(model->deleteSkill("s1"));
        EXPECT_EQ(model->selection(), c.after) << c.selection.debugText().toStdString();
        EXPECT_EQ(slugs(model->skills()), QStringList { "s2" });
        EXPECT_FALSE(QFileInfo::exists(SkillStore::skillsRoot() + "/s1"));
    }
}

TEST_F(LibraryModelSkills, DeleteRefusesUnsafeSlugs)
{
    storeSkill("keep");
    auto model = makeModel();
    for (const QString &slug : { QString(), QStringLiteral(".."), QStringLiteral("keep/..") }) {
        EXPECT_FALSE(model->deleteSkill(slug));
        EXPECT_TRUE(model->lastErrorText().startsWith("Couldn't delete skill: "));
    }
    EXPECT_TRUE(QFileInfo::exists(SkillStore::skillsRoot() + "/keep/SKILL.md"));
}
