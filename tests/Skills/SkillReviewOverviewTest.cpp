#include "Skills/SkillReviewBrowser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SkillReviewOverviewTest : public ::testing::Test
{
protected:
    void write(const QString &relativePath, const QByteArray &bytes)
    {
        const QString path = package() + "/" + relativePath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString package() const { return m_dir.path() + "/repo"; }
    ReviewRepoOverview overview() const { return SkillReviewBrowser::buildOverview(package()); }

    QTemporaryDir m_dir;
};

const QByteArray skillFile = "---\nname: 'My Skill'\nDescription: \"Does things\"\n---\n# Skill Title\n"
                             "Use when the user asks for a report.\ntrigger: /report\n";

} // namespace

TEST_F(SkillReviewOverviewTest, ReadmeAndRootSkill)
{
    write(
        "README.md", "Intro line\n# Tool\n\n## Setup\nA helpful tool for Claude Code.\nInstall with make.\n");
    write("SKILL.md", skillFile);
    write("readme.md", "lower");
    write("docs/README.md", "nested");
    write("sub/package.json", "{}");
    write(".git/HEAD", "ref");
    const ReviewRepoOverview o = overview();
    EXPECT_EQ(o.primaryDocPath, "README.md");
    EXPECT_EQ(o.readmePaths, (QStringList { "README.md", "docs/README.md", "readme.md" }));
    EXPECT_EQ(o.skillFilePaths, QStringList { "SKILL.md" });
    EXPECT_EQ(o.dependencyManifests, QStringList { "sub/package.json" });
    EXPECT_EQ(o.title, "Tool");
    EXPECT_EQ(o.description, "A helpful tool for Claude Code.");
    EXPECT_EQ(o.skillName, "My Skill");
    // YAML keys are case-sensitive: agent tools see no description here.
    EXPECT_EQ(o.skillDescription, std::nullopt);
    EXPECT_EQ(o.frontmatterProblem, std::nullopt);
    EXPECT_EQ(o.installHints, QStringList { "Install with make." });
    EXPECT_EQ(o.usageHints, (QStringList { "Use when the user asks for a report.", "trigger: /report" }));
    EXPECT_EQ(o.triggerHints, QStringList { "trigger: /report" });
    EXPECT_EQ(o.detectedTargets, QList<InstallTargetKind> { InstallTargetKind::claude });
    EXPECT_EQ(o.fileCount, 5);
    EXPECT_TRUE(o.primaryDocPreview.startsWith("Intro line\n# Tool"));
}

TEST_F(SkillReviewOverviewTest, NestedSkillOnlyAndHintLimits)
{
    QByteArray text = "---\nname: Nested\ndescription: >\n---\n";
    for (int i = 0; i < 13; ++i)
        text += "install step " + QByteArray::number(i) + "\n";
    text += "install step 0\n# Install heading\ninstall " + QByteArray(300, 'x') + "\n";
    text += "Works with GPT-4 and AI agents, gemini too.\n";
    write("skills/alpha/SKILL.md", text);
    const ReviewRepoOverview o = overview();
    EXPECT_EQ(o.primaryDocPath, "skills/alpha/SKILL.md");
    EXPECT_EQ(o.skillName, "Nested");
    // A folded value with no lines is the empty text.
    EXPECT_EQ(o.skillDescription, "");
    EXPECT_EQ(o.title, "Install heading");
    ASSERT_EQ(o.installHints.size(), 12);
    EXPECT_EQ(o.installHints.last(), "install step 11");
    EXPECT_EQ(o.detectedTargets,
        (QList<InstallTargetKind> {
            InstallTargetKind::agentsShared, InstallTargetKind::gemini, InstallTargetKind::chatGPT }));
}

TEST_F(SkillReviewOverviewTest, UnreadableDocumentsAndLinksOutGiveNoText)
{
    write("README.md", QByteArray(1'000'001, 'a'));
    write("docs/readme.txt", "x");
    const ReviewRepoOverview large = overview();
    EXPECT_EQ(large.primaryDocPath, "README.md");
    EXPECT_EQ(large.primaryDocPreview, "");
    EXPECT_FALSE(large.title);

    QFile::remove(package() + "/README.md");
    write("../outside.md", "# Secret CANARY\nname: leak\n");
    ASSERT_TRUE(QFile::link(m_dir.path() + "/outside.md", package() + "/README.md"));
    const ReviewRepoOverview linked = overview();
    EXPECT_EQ(linked.primaryDocPath, "README.md");
    EXPECT_EQ(linked.primaryDocPreview, "");
    EXPECT_FALSE(linked.title);

    QFile::remove(package() + "/README.md");
    write("README.md", "# Exact\n" + QByteArray(1'000'000 - 8, 'a'));
    EXPECT_EQ(overview().title, "Exact");
    EXPECT_EQ(overview().primaryDocPreview.size(), 8000);
}

TEST_F(SkillReviewOverviewTest, FrontMatterIsReadAsYamlOrSaysWhyNot)
{
    const struct
    {
        const char *label;
        QByteArray skill;
        std::optional<QString> name;
        std::optional<QString> description;
        bool valid;
    } cases[] = {
        { "quoted and folded", "---\nname: \"pdf-tools\"\ndescription: >\n  Fills PDF\n  forms.\n---\n# PDF\n",
            "pdf-tools", "Fills PDF forms.\n", true },
        { "literal, CR LF", "---\r\nname: 'it''s'\r\ndescription: |\r\n  a\r\n  b\r\n---\r\n", "it's",
            "a\nb\n", true },
        { "unquoted colon", "---\nname: Deploy: prod\ndescription: Ships it.\n---\n", "Deploy: prod",
            "Ships it.", false },
        { "not closed", "---\nname: open\n", "open", std::nullopt, false },
    };
    for (const auto &c : cases) {
        write("SKILL.md", c.skill);
        const ReviewRepoOverview o = overview();
        EXPECT_EQ(o.skillName, c.name) << c.label;
        EXPECT_EQ(o.skillDescription, c.description) << c.label;
        EXPECT_EQ(o.frontmatterProblem.has_value(), !c.valid) << c.label;
        if (o.frontmatterProblem) {
            EXPECT_TRUE(o.frontmatterProblem->startsWith("The front matter is not valid YAML")) << c.label;
        }
    }
}
