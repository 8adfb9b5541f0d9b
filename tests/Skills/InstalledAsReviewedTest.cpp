// An approved review installed with the handoff's command is the repository
// that was reviewed: the files the scanner judged, with the execute bits git
// recorded, and nothing written outside the agent's folder. The quarantine
// copy itself stays private and runs nothing.
#include "Skills/GitIndexExecutables.h"
#include "Skills/InstallInstructionBuilder.h"
#include "Skills/SkillQuarantineStore.h"
#include "Support/GitServer.h"
#include "Support/TempLibrary.h"
#include "UI/Skills/InstallPackageSources.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using tandrel::test::GitServer;
using tandrel::test::TempLibrary;

namespace {

const QMap<QString, QByteArray> kitFiles {
    { "SKILL.md", "---\nname: pdf-kit\ndescription: Lists PDF forms and fills them.\n---\n# PDF kit\n\n"
                  "Run `./scripts/list.sh` to see the forms.\n" },
    { "scripts/list.sh", "#!/bin/sh\necho listed forms\n" },
    { "bin/fill", "#!/bin/sh\necho filled\n" },
    // A script git records without an execute bit stays without one.
    { "scripts/draft.py", "#!/usr/bin/env python3\nprint('draft')\n" },
    { "docs/guide.md", "# Guide\n" },
    { ".editorconfig", "root = true\n" },
    // Links are read as the text they hold, in quarantine and once installed.
    { "secrets", "->/etc/passwd" },
};

// Where each entry is, what it is and holds: compared before and after.
struct Entry
{
    mode_t mode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    QByteArray link;
    bool operator==(const Entry &) const = default;
};

QMap<QString, Entry> snapshot(const QString &root)
{
    QMap<QString, Entry> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        Entry entry { info.st_mode, S_ISDIR(info.st_mode) ? 0 : qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec, {} };
        if (S_ISLNK(info.st_mode))
            entry.link = QFile::encodeName(QFile::symLinkTarget(path));
        entries.insert(path, entry);
    }
    return entries;
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the handoff's command as the user would in a terminal: a shell given
// the copied line, their home and umask.
void runInShell(const QString &command, const QString &home, mode_t mask)
{
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    shell.setProcessEnvironment(environment);
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.setChildProcessModifier([mask] { ::umask(mask); });
    // shell: the line the application builds is what is tested, read by the real shell
    // clock: the shell runs the application's line, its end the state waited for
    shell.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("eval \"$1\""), QStringLiteral("sh"), command });
    shell.closeWriteChannel();
    EXPECT_TRUE(shell.waitForFinished(60'000) || shell.state() == QProcess::NotRunning);
    EXPECT_EQ(shell.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(shell.exitCode(), 0) << command.toStdString() << "\n" << shell.readAll().toStdString();
}

// What the quarantine copy's index records as executable: the set the scanner judged.
QSet<QString> recordedExecutables(const QString &package)
{
    QProcess git;
    git.start(QStringLiteral("git"),
        { QStringLiteral("-C"), package, QStringLiteral("-c"), QStringLiteral("core.quotePath=true"),
            QStringLiteral("ls-files"), QStringLiteral("--stage") });
    EXPECT_TRUE(git.waitForFinished(60'000) || git.state() == QProcess::NotRunning);
    QSet<QString> paths;
    for (const QByteArray &path : GitIndexExecutables::fromStageListing(QString::fromUtf8(git.readAllStandardOutput())))
        paths.insert(QString::fromUtf8(path));
    return paths;
}

class InstalledAsReviewed : public ::testing::Test
{
protected:
    void SetUp() override { SkillQuarantineStore::setCommandTimeout(std::chrono::seconds(60)); }

    GitServer server;
    TempLibrary library;
};

} // namespace

TEST_F(InstalledAsReviewed, TheHandoffCommandGivesTheRecordedModesAndWritesOnlyTheAgentFolder)
{
    server.commit("pdf-kit", kitFiles, { "bin/fill" });
    server.start();
    const ExternalSkillReview started = SkillQuarantineStore::startReview(server.url("pdf-kit"));
    SkillQuarantineStore::approveReview(started.id, std::nullopt);
    const QString package = started.packagePath;

    // The quarantine copy is its owner's alone and nothing in it runs.
    const QSet<QString> executables = recordedExecutables(package);
    EXPECT_EQ(executables, (QSet<QString> { "scripts/list.sh", "bin/fill" }));
    QStringList reviewedFiles;
    QDirIterator quarantined(package, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (quarantined.hasNext()) {
        const QString path = quarantined.next();
        const QString relative = QDir(package).relativeFilePath(path);
        if (relative == ".git" || relative.startsWith(".git/"))
            continue;
        const mode_t mode = modeOf(path);
        if (S_ISDIR(mode)) {
            EXPECT_EQ(mode & 07777, 0700u) << relative.toStdString();
        } else {
            EXPECT_TRUE(S_ISREG(mode)) << relative.toStdString();
            EXPECT_EQ(mode & 07777, 0600u) << relative.toStdString();
            reviewedFiles << relative;
        }
    }
    reviewedFiles.sort();
    EXPECT_EQ(reviewedFiles.size(), kitFiles.size());

    const QList<InstallPackageSource> sources
        = InstallPackageSources::packageSources({}, SkillQuarantineStore::loadReviews());
    ASSERT_EQ(sources.size(), 1);
    ASSERT_EQ(sources[0].installName, "pdf-kit");

    for (const mode_t mask : { mode_t(0022), mode_t(0077), mode_t(0002) }) {
        SCOPED_TRACE(QString::number(mask, 8).toStdString());
        QTemporaryDir home;
        // Something of the user's own beside the agent folders.
        QDir().mkpath(home.filePath(".claude"));
        QFile mine(home.filePath(".claude/settings.json"));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("{}");
        mine.close();
        const QMap<QString, Entry> homeBefore = snapshot(home.path());
        const QMap<QString, Entry> libraryBefore = snapshot(library.root());

        QStringList agentFolders;
        for (const InstallTargetDefinition &target : InstallInstructionBuilder::knownTargets(home.path())) {
            const auto command
                = InstallInstructionBuilder::installCommand(sources[0].packageURL, target, sources[0].installName);
            if (!target.folderURL) {
                EXPECT_FALSE(command);
                continue;
            }
            ASSERT_TRUE(command);
            // Twice: a second install refreshes the first in place.
            runInShell(*command, home.path(), mask);
            runInShell(*command, home.path(), mask);
            agentFolders << *target.folderURL;

            const QString installed = *target.folderURL + QStringLiteral("/pdf-kit");
            EXPECT_EQ(modeOf(installed) & 07777, 0777 & ~mask);
            QStringList installedFiles;
            QDirIterator it(installed, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString relative = QDir(installed).relativeFilePath(path);
                const mode_t mode = modeOf(path);
                if (S_ISDIR(mode)) {
                    EXPECT_EQ(mode & 07777, 0777 & ~mask) << relative.toStdString();
                    continue;
                }
                installedFiles << relative;
                EXPECT_TRUE(S_ISREG(mode)) << relative.toStdString();
                const mode_t wanted = (executables.contains(relative) ? 0777 : 0666) & ~mask;
                EXPECT_EQ(mode & 07777, wanted) << relative.toStdString();
                EXPECT_EQ(readAll(path), readAll(package + QLatin1Char('/') + relative)) << relative.toStdString();
            }
            installedFiles.sort();
            EXPECT_EQ(installedFiles, reviewedFiles) << "the files reviewed, and no .git";
        }
        ASSERT_EQ(agentFolders.size(), 5);

        // As the skill tells an agent to run it.
        QProcess list;
        list.setWorkingDirectory(agentFolders[0] + QStringLiteral("/pdf-kit"));
        list.start(QStringLiteral("./scripts/list.sh"), {});
        ASSERT_TRUE(list.waitForFinished(30'000) || list.state() == QProcess::NotRunning);
        EXPECT_EQ(list.exitCode(), 0);
        EXPECT_EQ(list.readAllStandardOutput(), "listed forms\n");

        // Nothing changed in the library (the quarantine's git index included),
        // and in the home only the agent folders and the folders leading to them.
        EXPECT_EQ(snapshot(library.root()), libraryBefore);
        const QMap<QString, Entry> homeAfter = snapshot(home.path());
        for (auto it = homeBefore.cbegin(); it != homeBefore.cend(); ++it) {
            const QString &path = it.key();
            const bool leadsToAgentFolder = std::any_of(agentFolders.cbegin(), agentFolders.cend(),
                [&](const QString &folder) { return folder.startsWith(path + QLatin1Char('/')); });
            if (!leadsToAgentFolder) {
                EXPECT_EQ(homeAfter.value(path), it.value()) << path.toStdString();
            }
        }
        for (auto it = homeAfter.cbegin(); it != homeAfter.cend(); ++it) {
            if (homeBefore.contains(it.key()))
                continue;
            const QString &path = it.key();
            const bool inOrTo = std::any_of(agentFolders.cbegin(), agentFolders.cend(), [&](const QString &folder) {
                return path == folder || path.startsWith(folder + QLatin1Char('/'))
                    || folder.startsWith(path + QLatin1Char('/'));
            });
            EXPECT_TRUE(inOrTo) << "written outside the agent folders: " << path.toStdString();
        }
    }
}
