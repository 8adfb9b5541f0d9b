#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"
#include "Library/SkillStore.h"
#include "Library/SkillStoreError.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

Skill makeSkill(const QString &slug, const QString &body = "---\nname: S\n---\n",
    std::optional<QString> collection = std::nullopt)
{
    Skill skill;
    skill.metadata.slug = slug;
    skill.metadata.name = slug;
    skill.metadata.collection = collection;
    skill.metadata.createdAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    skill.metadata.updatedAt = skill.metadata.createdAt;
    skill.body = body;
    return skill;
}

QStringList indexSlugs()
{
    QStringList slugs;
    for (const SkillMetadata &entry : SkillStore::loadLibrary().skills)
        slugs << entry.slug;
    return slugs;
}

QString indexFile()
{
    return SkillStore::skillsRoot() + "/library.json";
}

} // namespace

TEST(SkillVault, FirstSaveCreatesFilesAndIndex)
{
    tandrel::test::TempLibrary library;
    EXPECT_TRUE(SkillStore::listSkills().isEmpty());
    EXPECT_FALSE(SkillStore::loadSkill("alpha"));

    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const Skill stored = SkillStore::save(makeSkill("alpha", "body/text"));
    EXPECT_EQ(stored.metadata.contentHash, SkillStore::contentHash("body/text"));
    EXPECT_EQ(stored.metadata.packageHash, SkillStore::packageHash(SkillStore::skillsRoot() + "/alpha"));
    EXPECT_GE(stored.metadata.updatedAt, before);
    EXPECT_EQ(stored.metadata.createdAt, makeSkill("alpha").metadata.createdAt);
    EXPECT_EQ(*RecordFile::read(SkillStore::skillsRoot() + "/alpha/SKILL.md"), "body/text");

    const auto skillJson = SkillMetadata::fromJson(
        *TandrelJson::decodeObject(*RecordFile::read(SkillStore::skillsRoot() + "/alpha/skill.json")));
    const SkillLibrary index = SkillStore::loadLibrary();
    ASSERT_EQ(index.skills.size(), 1);
    EXPECT_EQ(*skillJson, index.skills.first());
    EXPECT_TRUE(index.collections.isEmpty());
    EXPECT_TRUE(index.syncTargets.isEmpty());
    EXPECT_EQ(SkillStore::loadSkill("alpha")->body, "body/text");
}

TEST(SkillVault, IndexOrderAndCollections)
{
    tandrel::test::TempLibrary library;
    SkillStore::save(makeSkill("alpha", "1", QString("Work")));
    SkillStore::save(makeSkill("beta", "2", QString("Work")));
    SkillStore::save(makeSkill("gamma", "3", QString("")));
    SkillStore::save(makeSkill("delta", "4", QString("work")));
    SkillStore::save(makeSkill("alpha", "second"));
    EXPECT_EQ(indexSlugs(), (QStringList { "alpha", "beta", "gamma", "delta" }));
    EXPECT_EQ(SkillStore::loadLibrary().collections, (QStringList { "Work", "work" }));
    EXPECT_EQ(SkillStore::listSkills().first().body, "second");
}

TEST(SkillVault, UnreadableBodiesDropOutButEntriesStay)
{
    tandrel::test::TempLibrary library;
    SkillStore::save(makeSkill("gone"));
    SkillStore::save(makeSkill("binary"));
    SkillStore::save(makeSkill("fine"));
    QFile::remove(SkillStore::skillsRoot() + "/gone/SKILL.md");
    writeBytes(SkillStore::skillsRoot() + "/binary/SKILL.md", "\xff\xfe\xfd");
    ASSERT_EQ(SkillStore::listSkills().size(), 1);
    EXPECT_EQ(SkillStore::listSkills().first().metadata.slug, "fine");
    EXPECT_EQ(indexSlugs().size(), 3);
    EXPECT_THROW(SkillStore::refreshHashes("gone"), FileError);
    EXPECT_FALSE(SkillStore::refreshHashes("unknown"));
}

TEST(SkillVault, DeleteRemovesFolderAndEveryEntry)
{
    tandrel::test::TempLibrary library;
    SkillStore::save(makeSkill("a"));
    SkillStore::save(makeSkill("b"));
    SkillLibrary index = SkillStore::loadLibrary();
    index.skills.append(index.skills.first()); // the same slug twice, as only a hand edit makes it
    SkillStore::saveLibrary(index);
    SkillStore::deleteSkill("a");
    EXPECT_EQ(indexSlugs(), QStringList { "b" });
    EXPECT_FALSE(QFileInfo::exists(SkillStore::skillsRoot() + "/a"));

    const QByteArray before = *RecordFile::read(indexFile());
    SkillStore::deleteSkill("never-there");
    EXPECT_EQ(*RecordFile::read(indexFile()), before);
}

TEST(SkillVault, PublicationIsStoredAndClearedWithoutTouchingHashes)
{
    tandrel::test::TempLibrary library;
    const Skill stored = SkillStore::save(makeSkill("pub"));
    GitHubPublication publication;
    publication.repoURL = "https://github.com/me/pub";
    publication.visibility = GitHubRepositoryVisibility::publicRepo;
    publication.lastPublishedPackageHash = stored.metadata.packageHash;
    publication.lastPublishedAt = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    publication.branch = "main";
    SkillStore::updateGitHubPublication("pub", publication);
    EXPECT_EQ(SkillStore::loadLibrary().skills.first().githubPublication, publication);

    SkillStore::updateGitHubPublication("pub", std::nullopt);
    const SkillMetadata entry = SkillStore::loadLibrary().skills.first();
    EXPECT_FALSE(entry.githubPublication);
    EXPECT_EQ(entry.contentHash, stored.metadata.contentHash);
    EXPECT_EQ(entry.packageHash, stored.metadata.packageHash);
    EXPECT_FALSE(
        RecordFile::read(SkillStore::skillsRoot() + "/pub/skill.json")->contains("githubPublication"));

    const QByteArray before = *RecordFile::read(indexFile());
    SkillStore::updateGitHubPublication("unknown", publication);
    EXPECT_EQ(*RecordFile::read(indexFile()), before);
}

TEST(SkillVault, RefreshFindsNestedSkillsUnlessBundled)
{
    tandrel::test::TempLibrary library;
    SkillStore::save(makeSkill("pkg"));
    Skill bundled = makeSkill("bundled");
    bundled.metadata.bundle = "set";
    SkillStore::save(bundled);
    for (const char *slug : { "pkg", "bundled" })
        writeBytes(SkillStore::skillsRoot() + "/" + slug + "/inner/SKILL.md", "nested");
    EXPECT_TRUE(SkillStore::refreshHashes("pkg")->metadata.isPackageRoot);
    EXPECT_FALSE(SkillStore::refreshHashes("bundled")->metadata.isPackageRoot);
}

TEST(SkillVault, AnUndecodableIndexIsNeverOverwritten)
{
    tandrel::test::TempLibrary library;
    SkillStore::save(makeSkill("kept"));
    const QByteArray damaged = R"({"skills":[{"slug":"kept"},{"name":"lost its slug"}],"collections":[]})";
    writeBytes(indexFile(), damaged);
    EXPECT_TRUE(SkillStore::listSkills().isEmpty()); // lenient for display

    try {
        SkillStore::save(makeSkill("new"));
        FAIL() << "expected the save to refuse";
    } catch (const SkillStoreError &error) {
        EXPECT_EQ(error.errorCase(), SkillStoreError::Case::unreadableIndex);
        EXPECT_TRUE(error.description().contains("library.json"));
    }
    EXPECT_THROW(SkillStore::deleteSkill("kept"), SkillStoreError);
    EXPECT_THROW(SkillStore::saveLibrary(SkillLibrary::empty()), SkillStoreError);
    EXPECT_EQ(*RecordFile::read(indexFile()), damaged);
    EXPECT_FALSE(QFileInfo::exists(SkillStore::skillsRoot() + "/new"));
    EXPECT_TRUE(QFileInfo::exists(SkillStore::skillsRoot() + "/kept/SKILL.md"));
}

TEST(SkillVault, UnsafeSlugsAreRefused)
{
    tandrel::test::TempLibrary library;
    SkillStore::save(makeSkill("kept"));
    for (const char *bad : { "", ".", "..", "a/b" }) {
        EXPECT_THROW(SkillStore::save(makeSkill(bad)), TandrelError) << bad;
        EXPECT_THROW(SkillStore::deleteSkill(bad), TandrelError) << bad;
    }
    // An index entry whose slug could name the vault itself is never loaded.
    SkillLibrary index = SkillStore::loadLibrary();
    SkillMetadata evil = index.skills.first();
    evil.slug = "..";
    index.skills.append(evil);
    SkillStore::saveLibrary(index);
    EXPECT_EQ(SkillStore::listSkills().size(), 1);
    EXPECT_THROW(SkillStore::refreshHashes(".."), TandrelError);
    EXPECT_TRUE(QFileInfo::exists(SkillStore::skillsRoot() + "/kept/SKILL.md"));
}

TEST(SkillVault, SkillMdIsReadOnlyInsideItsFolder)
{
    tandrel::test::TempLibrary library;
    writeBytes(library.tempPath() + "/secret.txt", "root:x:0:0:secret");
    const struct
    {
        const char *slug;
        // How SKILL.md is replaced after the save: a link to this target, or a FIFO.
        QString linkTarget;
        bool fifo;
        std::optional<QString> body;
        QString reason;
    } cases[] = {
        { "leaky", library.tempPath() + "/secret.txt", false, std::nullopt, "link that leads outside" },
        { "climb", "../../../secret.txt", false, std::nullopt, "link that leads outside" },
        { "inner", "docs/real.md", false, QString("inside text"), "" },
        { "piped", "", true, std::nullopt, "not a regular file" },
    };
    for (const auto &c : cases) {
        const Skill saved = SkillStore::save(makeSkill(c.slug, "original"));
        const QString folder = SkillStore::skillFolder(c.slug);
        writeBytes(folder + "/docs/real.md", "inside text");
        QFile::remove(folder + "/SKILL.md");
        if (c.fifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/SKILL.md").constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::link(c.linkTarget, folder + "/SKILL.md"));

        const std::optional<Skill> loaded = SkillStore::loadSkill(c.slug);
        ASSERT_TRUE(loaded) << c.slug;
        if (c.body) {
            EXPECT_EQ(loaded->body, *c.body);
            EXPECT_FALSE(loaded->bodyUnavailable);
            continue;
        }
        EXPECT_EQ(loaded->body, "") << c.slug;
        ASSERT_TRUE(loaded->bodyUnavailable) << c.slug;
        EXPECT_TRUE(loaded->bodyUnavailable->startsWith("SKILL.md can't be shown because it is "))
            << loaded->bodyUnavailable->toStdString();
        EXPECT_TRUE(loaded->bodyUnavailable->contains(c.reason)) << loaded->bodyUnavailable->toStdString();

        // Saving the metadata leaves the refused file as it is, and the hashes never read through it.
        Skill edited = *loaded;
        edited.metadata.name = "Renamed";
        const Skill stored = SkillStore::save(edited);
        EXPECT_EQ(stored.metadata.contentHash, saved.metadata.contentHash) << c.slug;
        EXPECT_EQ(SkillStore::loadSkill(c.slug)->metadata.name, "Renamed");
        const QFileInfo skillMd(folder + "/SKILL.md");
        EXPECT_TRUE(c.fifo ? !skillMd.isFile() && skillMd.exists() : skillMd.isSymLink()) << c.slug;
        EXPECT_EQ(SkillStore::refreshHashes(c.slug)->metadata.contentHash, saved.metadata.contentHash);
    }
    EXPECT_EQ(*RecordFile::read(library.tempPath() + "/secret.txt"), "root:x:0:0:secret");
    for (const Skill &skill : SkillStore::listSkills())
        EXPECT_FALSE(skill.body.contains("secret")) << skill.metadata.slug.toStdString();
}
