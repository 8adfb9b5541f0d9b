#include "Core/RecordFile.h"
#include "Library/SkillStore.h"
#include "Library/SkillStoreError.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString package()
{
    return SkillStore::skillsRoot() + "/pkg";
}

void savePackage()
{
    Skill skill;
    skill.metadata.slug = "pkg";
    skill.metadata.name = "pkg";
    skill.body = "top";
    SkillStore::save(skill);
}

QStringList paths(const QList<SkillFileEntry> &entries)
{
    QStringList result;
    for (const SkillFileEntry &entry : entries)
        result << entry.relativePath;
    return result;
}

QStringList treeText(const QList<SkillFileNode> &nodes)
{
    QStringList out;
    for (const SkillFileNode &node : nodes) {
        out << node.entry.name;
        if (node.children)
            out << "(" + treeText(*node.children).join(' ') + ")";
    }
    return out;
}

template <typename Call> void expectInvalidPath(Call call, const QString &path)
{
    try {
        call();
        ADD_FAILURE() << "expected invalidRelativePath for " << path.toStdString();
    } catch (const SkillStoreError &error) {
        EXPECT_EQ(error.errorCase(), SkillStoreError::Case::invalidRelativePath);
        EXPECT_EQ(error.payload(), path);
        EXPECT_EQ(error.description(), "'" + path + "' is not a valid skill-folder path.");
    }
}

} // namespace

TEST(SkillPackageFiles, NormalizeRelativePath)
{
    EXPECT_EQ(SkillStore::normalizeRelativePath("  refs/a.md \n"), "refs/a.md");
    EXPECT_EQ(SkillStore::normalizeRelativePath("refs//a.md/"), "refs/a.md");
    EXPECT_EQ(SkillStore::normalizeRelativePath("Skill.json"), "Skill.json");
    EXPECT_EQ(SkillStore::normalizeRelativePath("SKILL.md"), "SKILL.md");
    for (const QString &bad : QStringList { "/refs/a.md", "", "   ", "refs/../x", "./a.md", "refs/skill.json",
             "//", QString("a") + QChar(0) })
        expectInvalidPath([&] { SkillStore::normalizeRelativePath(bad); }, bad);
}

TEST(SkillPackageFiles, ListingAndTreeOrder)
{
    tandrel::test::TempLibrary library;
    savePackage();
    writeBytes(package() + "/README.md", "r");
    writeBytes(package() + "/scripts/run.sh", "s");
    QDir().mkpath(package() + "/assets");
    writeBytes(package() + "/sub/SKILL.md", "n");
    writeBytes(package() + "/.DS_Store", "h");
    writeBytes(package() + "/.git/HEAD", "g");
    writeBytes(package() + "/scripts/skill.json", "{}");
    const QList<SkillFileEntry> entries = SkillStore::listSkillFiles("pkg");
    EXPECT_EQ(paths(entries),
        (QStringList {
            "assets", "scripts", "sub", "README.md", "scripts/run.sh", "SKILL.md", "sub/SKILL.md" }));
    EXPECT_EQ(treeText(SkillStore::buildFileTree(entries, std::nullopt)),
        (QStringList { "sub", "(SKILL.md)", "assets", "scripts", "(run.sh)", "SKILL.md", "README.md" }));

    writeBytes(package() + "/b.md", "b");
    writeBytes(package() + "/A.md", "a");
    writeBytes(package() + "/alpha", "a");
    QDir().mkpath(package() + "/zeta");
    const QStringList listed = paths(SkillStore::listSkillFiles("pkg"));
    EXPECT_LT(listed.indexOf("A.md"), listed.indexOf("b.md"));
    EXPECT_LT(listed.indexOf("zeta"), listed.indexOf("alpha"));
    EXPECT_TRUE(SkillStore::listSkillFiles("missing").isEmpty());
}

TEST(SkillPackageFiles, CreateWriteRenameDelete)
{
    tandrel::test::TempLibrary library;
    savePackage();
    const QString hashBefore = SkillStore::loadLibrary().skills.first().packageHash;
    SkillStore::createFile("pkg", "refs/notes.md", "n");
    EXPECT_TRUE(QFileInfo(package() + "/refs/notes.md").isFile());
    EXPECT_NE(SkillStore::loadLibrary().skills.first().packageHash, hashBefore);
    expectInvalidPath([] { SkillStore::createFile("pkg", "refs/notes.md", "again"); }, "refs/notes.md");

    EXPECT_NO_THROW(SkillStore::createFolder("pkg", "refs"));
    EXPECT_NO_THROW(SkillStore::createFolder("pkg", "refs"));

    expectInvalidPath([] { SkillStore::renameEntry("pkg", "SKILL.md", "x.md"); }, "SKILL.md");
    SkillStore::renameEntry("pkg", "refs", "docs/refs");
    EXPECT_TRUE(QFileInfo(package() + "/docs/refs/notes.md").isFile());
    EXPECT_FALSE(QFileInfo::exists(package() + "/refs"));

    SkillStore::createFile("pkg", "one.md", "1");
    SkillStore::createFile("pkg", "two.md", "2");
    EXPECT_THROW(SkillStore::renameEntry("pkg", "one.md", "two.md"), FileError);
    EXPECT_EQ(*RecordFile::read(package() + "/one.md"), "1");
    EXPECT_EQ(*RecordFile::read(package() + "/two.md"), "2");

    expectInvalidPath([] { SkillStore::deleteEntry("pkg", "SKILL.md"); }, "SKILL.md");
    writeBytes(package() + "/sub/SKILL.md", "nested");
    SkillStore::deleteEntry("pkg", "sub/SKILL.md");
    EXPECT_FALSE(QFileInfo::exists(package() + "/sub/SKILL.md"));
    EXPECT_NO_THROW(SkillStore::deleteEntry("pkg", "nothing/here.md"));

    SkillStore::writeTextFile("pkg", "SKILL.md", "new body");
    EXPECT_EQ(SkillStore::loadSkill("pkg")->body, "new body");
    EXPECT_EQ(SkillStore::loadLibrary().skills.first().contentHash, SkillStore::contentHash("new body"));
}

TEST(SkillPackageFiles, EveryChangeOverADamagedIndexIsRefusedBeforeItIsMade)
{
    tandrel::test::TempLibrary library;
    savePackage();
    writeBytes(package() + "/notes.md", "notes");
    writeBytes(package() + "/old.md", "old");
    const QString index = SkillStore::skillsRoot() + "/library.json";
    const QByteArray sound = *RecordFile::read(index);
    const QByteArray damaged = R"({"skills":[{"slug":"pkg"},{"name":"lost its slug"}],"collections":[]})";
    writeBytes(index, damaged);
    const QString packageHash = SkillStore::packageHash(package());

    const struct
    {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        { "write", [] { SkillStore::writeTextFile("pkg", "notes.md", "edited"); } },
        { "write SKILL.md", [] { SkillStore::writeTextFile("pkg", "SKILL.md", "new body"); } },
        { "create file", [] { SkillStore::createFile("pkg", "new.md", "n"); } },
        { "create folder", [] { SkillStore::createFolder("pkg", "refs"); } },
        { "rename", [] { SkillStore::renameEntry("pkg", "old.md", "renamed.md"); } },
        { "delete", [] { SkillStore::deleteEntry("pkg", "old.md"); } },
        { "refresh", [] { SkillStore::refreshHashes("pkg"); } },
    };
    for (const auto &c : cases) {
        try {
            c.change();
            ADD_FAILURE() << c.name << " reported success over a damaged index";
        } catch (const SkillStoreError &error) {
            EXPECT_EQ(error.errorCase(), SkillStoreError::Case::unreadableIndex) << c.name;
            EXPECT_EQ(error.description(), SkillStoreError::unreadableIndex(index).description()) << c.name;
        }
        EXPECT_EQ(*RecordFile::read(index), damaged) << c.name;
        EXPECT_EQ(SkillStore::packageHash(package()), packageHash) << c.name;
    }
    EXPECT_EQ(*RecordFile::read(package() + "/SKILL.md"), "top");

    // Repaired: the same write goes through and the index follows it.
    writeBytes(index, sound);
    SkillStore::writeTextFile("pkg", "notes.md", "edited");
    EXPECT_EQ(SkillStore::loadLibrary().skills.first().packageHash, SkillStore::packageHash(package()));
    EXPECT_NE(SkillStore::packageHash(package()), packageHash);
}

TEST(SkillPackageFiles, LinksOutOfThePackageAreNeitherFollowedNorListed)
{
    tandrel::test::TempLibrary library;
    savePackage();
    const QString outside = library.tempPath() + "/outside";
    writeBytes(outside + "/precious.txt", "keep");
    ASSERT_TRUE(QFile::link(outside, package() + "/escape"));
    ASSERT_TRUE(QFile::link(outside + "/precious.txt", package() + "/leak.txt"));

    EXPECT_FALSE(paths(SkillStore::listSkillFiles("pkg")).contains("precious.txt"));
    expectInvalidPath([] { SkillStore::writeTextFile("pkg", "escape/new.txt", "x"); }, "escape/new.txt");
    expectInvalidPath([] { SkillStore::createFolder("pkg", "escape/deeper/still"); }, "escape/deeper/still");
    expectInvalidPath([] { SkillStore::writeTextFile("pkg", "leak.txt", "overwritten"); }, "leak.txt");
    expectInvalidPath([] { SkillStore::deleteEntry("pkg", "escape/precious.txt"); }, "escape/precious.txt");
    expectInvalidPath(
        [] { SkillStore::renameEntry("pkg", "escape/precious.txt", "mine.txt"); }, "escape/precious.txt");

    // Deleting the link removes the link, not what it points to.
    SkillStore::deleteEntry("pkg", "escape");
    EXPECT_FALSE(QFileInfo(package() + "/escape").isSymLink());
    EXPECT_EQ(*RecordFile::read(outside + "/precious.txt"), "keep");
    EXPECT_FALSE(QFileInfo::exists(outside + "/new.txt"));
}
