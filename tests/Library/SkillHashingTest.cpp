#include "Core/TandrelError.h"
#include "Library/SkillStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const char *const emptyHash = "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString frontmatter(const QStringList &lines, const char *key = "name")
{
    return SkillStore::frontmatterValue(key, lines.join('\n')).value_or("<none>");
}

} // namespace

TEST(SkillHashing, SanitizeAndUniqueSlugs)
{
    const struct
    {
        const char *name;
        const char *slug;
    } cases[] = { { "My Skill!", "my-skill" }, { "  Hello   World  ", "hello-world" },
        { "Q&A Tips", "q-a-tips" }, { "a - b", "a--b" }, { "a- b", "a-b" }, { "--x--", "x" },
        { "snake_case_", "snake_case_" }, { "\u00dcn\u00efcode", "n-code" }, { "!!!", "" }, { "日本", "" } };
    for (const auto &c : cases)
        EXPECT_EQ(SkillStore::sanitize(QString::fromUtf8(c.name)), QString::fromUtf8(c.slug)) << c.name;
    EXPECT_EQ(SkillStore::uniqueSlug("notes", { "notes", "notes-2" }), "notes-3");
    EXPECT_EQ(SkillStore::uniqueSlug("notes", { "notes-2" }), "notes");
}

TEST(SkillHashing, FrontmatterValues)
{
    EXPECT_EQ(frontmatter({ "---", "name:", "name: Second", "---" }), "Second");
    EXPECT_EQ(frontmatter({ "---", "  name:   Spaced  " }), "Spaced");
    EXPECT_EQ(frontmatter({ "---", "name: \"Quoted\"" }), "\"Quoted\"");
    EXPECT_EQ(frontmatter({ "", "---", "name: X" }), "<none>");
    // A closed block is YAML: what follows it is the body.
    EXPECT_EQ(frontmatter({ "---", "title: A", "---", "name: B" }), "<none>");
    EXPECT_EQ(frontmatter({ "---", "Name: A", "name : B" }), "<none>");
    EXPECT_EQ(frontmatter({ "---", "description: d" }, "description"), "d");

    QStringList fortyOne { "---" };
    for (int i = 2; i <= 40; ++i)
        fortyOne << QString("k%1: v").arg(i);
    fortyOne << "name: late";
    EXPECT_EQ(frontmatter(fortyOne), "<none>");
    fortyOne.removeAt(1);
    EXPECT_EQ(frontmatter(fortyOne), "late");

    EXPECT_EQ(SkillStore::frontmatterValue("name", "---\r\nname: A\r\n---\r\n"), "A");
}

TEST(SkillHashing, ContentHashAndEmptyPackageAgree)
{
    QTemporaryDir dir;
    EXPECT_EQ(SkillStore::contentHash(""), emptyHash);
    EXPECT_EQ(SkillStore::packageHash(dir.path()), emptyHash);
    EXPECT_EQ(SkillStore::packageHash(dir.filePath("missing")), emptyHash);
}

TEST(SkillHashing, PackageHashOfTheFixtureMatchesTheDocumentedByteStream)
{
    // sha256 over "B.md\0big B\n" "SKILL.md\0<text>" "a.txt\0" "1" "docs\1" "docs/x.md\0x",
    // computed with sha256sum; skill.json and .hidden stay out.
    EXPECT_EQ(SkillStore::packageHash(TANDREL_TEST_FIXTURES "/Library/skill-package"),
        "sha256:26a1894b1e147b6fc5b7ee9bc57a13734498ce39d8ac9c1b0ba7a582300192cf");
}

TEST(SkillHashing, PackageHashIgnoresHiddenGitAndSkillJsonButCountsEmptyFolders)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("pkg");
    writeBytes(root + "/b.txt", "2");
    writeBytes(root + "/a.txt", "1");
    const QString base = SkillStore::packageHash(root);
    // printf 'a.txt\0001b.txt\0002' | sha256sum
    EXPECT_EQ(base, "sha256:1333644a38c7456e53ea90ba08afd5831e3617e39a9af09f6221857082a5537c");
    writeBytes(root + "/skill.json", "{}");
    writeBytes(root + "/.DS_Store", "x");
    writeBytes(root + "/.git/config", "x");
    writeBytes(root + "/.git/skill.json", "{}");
    EXPECT_EQ(SkillStore::packageHash(root), base);
    QDir().mkpath(root + "/c");
    // ... 'c\1' appended for the empty folder.
    EXPECT_EQ(SkillStore::packageHash(root),
        "sha256:e07911c13cec35ead45139e9663e64430df0196ee94ecbf83e6f107f412bfc7a");
    QDir(root + "/c").removeRecursively();
    EXPECT_EQ(SkillStore::packageHash(root), base);
    QFile::rename(root + "/b.txt", root + "/c.txt");
    EXPECT_NE(SkillStore::packageHash(root), base);
}

TEST(SkillHashing, PackageHashNeverLeavesThePackageNorReadsSpecialFiles)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("pkg");
    writeBytes(root + "/a.txt", "1");
    const QString base = SkillStore::packageHash(root);
    writeBytes(dir.filePath("secret.txt"), "secret");
    ASSERT_TRUE(QFile::link(dir.filePath("secret.txt"), root + "/leak.txt"));
    ASSERT_TRUE(QFile::link(dir.path(), root + "/outside-dir"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0);
    EXPECT_EQ(SkillStore::packageHash(root), base);

    // A link to a file inside counts as that file a second time: 'a.txt\0' '1' twice.
    ASSERT_TRUE(QFile::link(root + "/a.txt", root + "/alias.txt"));
    EXPECT_EQ(SkillStore::packageHash(root),
        "sha256:c35c67cd56d5266fb86d10922cba32a3c04d081987d64611eb9575ee304aef12");
}

TEST(SkillHashing, DanglingLinkFailsThePackageHash)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("a.txt"), "1");
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));
    EXPECT_THROW(SkillStore::packageHash(dir.path()), FileError);
}

TEST(SkillHashing, NestedSkills)
{
    const struct
    {
        const char *file;
        bool nested;
    } cases[] = { { "SKILL.md", false }, { "sub/SKILL.md", true }, { "node_modules/x/SKILL.md", false },
        { ".hidden/SKILL.md", false }, { "sub/skill.md", false } };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        writeBytes(dir.filePath("SKILL.md"), "top");
        writeBytes(dir.filePath(c.file), "x");
        EXPECT_EQ(SkillStore::containsNestedSkill(dir.path()), c.nested) << c.file;
    }
    EXPECT_FALSE(SkillStore::containsNestedSkill("/nonexistent/folder"));
}
