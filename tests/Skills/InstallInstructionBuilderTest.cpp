#include "Skills/InstallInstructionBuilder.h"
#include "Support/ProcessEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

int runShell(const QString &command, const QString &home)
{
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    shell.setProcessEnvironment(environment);
    // shell: the line the application builds is what is tested, read by the real shell
    // clock: the shell runs the application's line, its end the state waited for
    shell.start("/bin/sh", { "-c", "eval \"$1\"", "sh", command });
    if (!tandrel::test::endsWithin(shell, 30000)) {
        tandrel::test::endProcess(shell);
        return -1;
    }
    return shell.exitCode();
}

// A reviewed repository's copy is a git work tree: commits what the folder holds.
void commitAll(const QString &folder, const QString &home)
{
    for (const QStringList &arguments : { QStringList { "init", "-q" }, QStringList { "add", "-A" },
             QStringList {
                 "-c", "user.name=T", "-c", "user.email=t@example.invalid", "commit", "-q", "-m", "c" } }) {
        QProcess git;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        git.setProcessEnvironment(environment);
        git.start("git", QStringList { "-C", folder } + arguments);
        ASSERT_TRUE(tandrel::test::endsWithin(git, 30000)) << arguments.join(' ').toStdString();
        ASSERT_EQ(git.exitCode(), 0) << arguments.join(' ').toStdString();
    }
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(InstallInstructionBuilder, SixTargetsInOrder)
{
    const QList<InstallTargetDefinition> targets = InstallInstructionBuilder::knownTargets("/home/ann");
    ASSERT_EQ(targets.size(), 6);
    const struct
    {
        InstallTargetKind kind;
        QString title;
        std::optional<QString> folder;
    } expected[] = {
        { InstallTargetKind::claude, "Claude / Claude Code", "/home/ann/.claude/skills" },
        { InstallTargetKind::codex, "Codex", "/home/ann/.codex/skills" },
        { InstallTargetKind::agentsShared, "Agents Shared", "/home/ann/.agents/skills" },
        { InstallTargetKind::cursor, "Cursor", "/home/ann/.cursor/skills" },
        { InstallTargetKind::gemini, "Gemini", "/home/ann/.gemini/skills" },
        { InstallTargetKind::chatGPT, "ChatGPT", std::nullopt },
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(targets[i].kind, expected[i].kind);
        EXPECT_EQ(targets[i].kind, allInstallTargetKinds()[i]);
        EXPECT_EQ(targets[i].title, expected[i].title);
        EXPECT_EQ(targets[i].folderURL, expected[i].folder);
        EXPECT_EQ(targets[i].docsURL.has_value(), !expected[i].folder.has_value());
    }
    EXPECT_EQ(targets[5].subtitle, "No local skill folder is assumed.");
    EXPECT_EQ(targets[5].docsURL->scheme(), "https");
    EXPECT_EQ(InstallInstructionBuilder::knownTargets("/home/ann/"), targets);

    InstallTargetDefinition other = targets[0];
    other.installHint += ".";
    EXPECT_NE(other, targets[0]);
    EXPECT_EQ(other.id(), targets[0].id());
}

TEST(InstallInstructionBuilder, CommandText)
{
    const QList<InstallTargetDefinition> targets = InstallInstructionBuilder::knownTargets("/home/ann");
    const struct
    {
        QString package;
        int target;
        std::optional<QString> installName;
        std::optional<QString> command;
    } cases[] = {
        { "/home/ann/pkg", 0, std::nullopt,
            "mkdir -p '/home/ann/.claude/skills' && cp -R '/home/ann/pkg' '/home/ann/.claude/skills'/" },
        { "/media/Team's Disk/pkg/", 4, std::nullopt,
            "mkdir -p '/home/ann/.gemini/skills' && cp -R '/media/Team'\\''s Disk/pkg' "
            "'/home/ann/.gemini/skills'/" },
        { "/q/$HOME `x` \"y\"", 1, std::nullopt,
            "mkdir -p '/home/ann/.codex/skills' && cp -R '/q/$HOME `x` \"y\"' '/home/ann/.codex/skills'/" },
        // A review is written by git from its copy's index, with the modes git recorded.
        { "/lib/quarantine/ID/repo", 2, QString("pdf-tools"),
            "mkdir -p '/home/ann/.agents/skills/pdf-tools' && git -C '/lib/quarantine/ID/repo' "
            "-c core.symlinks=false checkout-index --all --force "
            "'--prefix=/home/ann/.agents/skills/pdf-tools/'" },
        { "/media/Team's Disk/q/repo/", 0, QString("a1"),
            "mkdir -p '/home/ann/.claude/skills/a1' && git -C '/media/Team'\\''s Disk/q/repo' "
            "-c core.symlinks=false checkout-index --all --force '--prefix=/home/ann/.claude/skills/a1/'" },
        { "/home/ann/pkg", 5, std::nullopt, std::nullopt },
        { "/home/ann/pkg", 5, QString("x"), std::nullopt },
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            InstallInstructionBuilder::installCommand(c.package, targets[c.target], c.installName), c.command)
            << c.package.toStdString();

    const QUuid id = QUuid::fromString(QStringLiteral("{8D2F11AA-0000-4000-8000-000000000001}"));
    const struct
    {
        std::optional<QString> declared;
        QString title;
        QString installName;
    } names[] = {
        { std::nullopt, "PDF Tools!", "pdf-tools" },
        { std::nullopt, "!!!", "review-8d2f11aa" },
        { QString("pdf-kit"), "PDF Tools!", "pdf-kit" },
        { QString("a1-b2"), "!!!", "a1-b2" },
        { QString(64, 'x'), "t", QString(64, 'x') },
        // Names agent tools refuse fall back to the title.
        { QString(65, 'x'), "t", "t" },
        { QString("PDF Kit"), "PDF Tools!", "pdf-tools" },
        { QString("pdf_kit"), "PDF Tools!", "pdf-tools" },
        { QString("pdf--kit"), "PDF Tools!", "pdf-tools" },
        { QString("-pdf"), "PDF Tools!", "pdf-tools" },
        { QString("pdf-"), "PDF Tools!", "pdf-tools" },
        { QString(""), "PDF Tools!", "pdf-tools" },
        { QString("../x"), "!!!", "review-8d2f11aa" },
        { QString::fromUtf8("caf\u00e9"), "!!!", "review-8d2f11aa" },
    };
    for (const auto &n : names)
        EXPECT_EQ(InstallInstructionBuilder::reviewInstallName(n.declared, n.title, id), n.installName)
            << n.declared.value_or("<none>").toStdString();
}

TEST(InstallInstructionBuilder, CopiedCommandsInstallWhereTheyShould)
{
    QTemporaryDir temp;
    const QString home = temp.path() + "/home of 'ann'";
    QDir().mkpath(home);
    const QString skill = temp.path() + "/Tandrel/skills/pdf-tools";
    writeBytes(skill + "/SKILL.md", "skill");
    writeBytes(skill + "/docs/guide.md", "guide");
    const QString firstReview = temp.path() + "/Tandrel/quarantine/A/repo";
    const QString secondReview = temp.path() + "/Tandrel/quarantine/B/repo";
    writeBytes(firstReview + "/SKILL.md", "first");
    writeBytes(firstReview + "/.hidden", "h");
    writeBytes(secondReview + "/SKILL.md", "second");
    commitAll(firstReview, home);
    commitAll(secondReview, home);

    for (const InstallTargetDefinition &target : InstallInstructionBuilder::knownTargets(home)) {
        const auto skillCommand = InstallInstructionBuilder::installCommand(skill, target);
        const auto firstCommand
            = InstallInstructionBuilder::installCommand(firstReview, target, QString("first-tool"));
        const auto secondCommand
            = InstallInstructionBuilder::installCommand(secondReview, target, QString("review-1234abcd"));
        if (!target.folderURL) {
            EXPECT_FALSE(skillCommand);
            continue;
        }
        ASSERT_TRUE(skillCommand && firstCommand && secondCommand);
        for (const QString &command : { *skillCommand, *firstCommand, *secondCommand })
            EXPECT_EQ(runShell(command, home), 0) << command.toStdString();
        // A second copy of the same review refreshes it in place.
        EXPECT_EQ(runShell(*firstCommand, home), 0);

        const QString folder = *target.folderURL;
        EXPECT_EQ(entries(folder), QStringList({ "first-tool", "pdf-tools", "review-1234abcd" }))
            << folder.toStdString();
        EXPECT_EQ(entries(folder + "/pdf-tools"), QStringList({ "SKILL.md", "docs" }));
        EXPECT_EQ(entries(folder + "/first-tool"), QStringList({ ".hidden", "SKILL.md" }));
        QFile second(folder + "/review-1234abcd/SKILL.md");
        ASSERT_TRUE(second.open(QIODevice::ReadOnly));
        EXPECT_EQ(second.readAll(), "second");
    }
}
