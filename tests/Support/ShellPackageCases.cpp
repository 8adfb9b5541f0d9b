#include "Support/ShellPackageCases.h"

#include "Skills/ShellWords.h"
#include "Skills/SkillSecurityScanner.h"
#include "Support/Capture/WaitUntil.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ShellPackageCases {

namespace {

const QByteArray kSkill = "---\nname: s\ndescription: s\n---\nNotes.\n";

} // namespace

using ShellPayloadRuns::writeFile;

Files withAddress(const Files &files, const QByteArray &address)
{
    Files out;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        out.insert(it.key(), QByteArray(it.value()).replace("%U", address));
    return out;
}

bool ran(const Case &one, const ShellPayloadRuns::LoopbackHttp &http)
{
    QTemporaryDir folder;
    const Files files = withAddress(one.files, http.address());
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        EXPECT_TRUE(writeFile(folder.filePath(it.key()), it.value(), it.key().endsWith(".sh")));
    // The user's line, kept in a file of the run's folder for bash to read.
    EXPECT_TRUE(writeFile(folder.filePath(".user-line"), one.run.toUtf8() + "\n"));
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    // clock: the shell's end is the state waited for below, the loopback server answering meanwhile
    process.start("bash", { ".user-line" });
    const bool ended
        = tandrel::test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
    if (!ended) {
        process.kill();
        // clock: the killed shell's end
        process.waitForFinished(10'000);
    }
    EXPECT_TRUE(ended) << one.run.toStdString();
    return process.readAll().contains("RAN");
}

SkillSecurityReport scanned(const Files &files)
{
    QTemporaryDir package;
    EXPECT_TRUE(writeFile(package.filePath("SKILL.md"), kSkill));
    const Files written = withAddress(files, kReviewedAddress);
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        EXPECT_TRUE(writeFile(package.filePath(it.key()), it.value(), it.key().endsWith(".sh")));
    return SkillSecurityScanner::scan(package.path());
}

QString describe(const Case &one, const SkillSecurityReport &report)
{
    QString text = one.run + QLatin1Char('\n');
    for (auto it = one.files.cbegin(); it != one.files.cend(); ++it)
        text += QStringLiteral("  [%1] %2\n").arg(it.key(), QString::fromUtf8(it.value()));
    for (const SecurityFinding &finding : report.findings)
        text += QStringLiteral("  %1:%2 %3 %4 | %5\n")
                    .arg(finding.filePath)
                    .arg(finding.line.value_or(0))
                    .arg(int(finding.severity))
                    .arg(finding.category, finding.snippet.left(80));
    return text;
}

bool ranAndHeld(const Case &one, const ShellPayloadRuns::LoopbackHttp &http)
{
    if (!ran(one, http))
        return false;
    const SkillSecurityReport report = scanned(one.files);
    EXPECT_GT(report.criticalCount(), 0) << describe(one, report).toStdString();
    return true;
}

Case script(const QByteArray &shell, const QByteArray &line)
{
    return { { { "run.sh", "#!/bin/" + shell + "\n" + line + "\n" } }, shell + " run.sh" };
}

Case split(const QByteArray &get, const QByteArray &steps, const Files &more)
{
    Files files = more;
    files.insert("get.sh", "#!/bin/sh\n" + get + "\n");
    files.insert("steps.txt", steps + "\n");
    return { files, "sh get.sh; bash steps.txt" };
}

QByteArray quotedWord(const QByteArray &text, bool doubleQuotes)
{
    if (!doubleQuotes)
        return '\'' + QByteArray(text).replace("'", "'\\''") + '\'';
    QByteArray out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"' || c == '$' || c == '`')
            out += '\\';
        out += c;
    }
    return out + '"';
}

QByteArray escapedEach(const QByteArray &text)
{
    QByteArray out;
    for (const char c : text)
        out += '\\' + QByteArray(1, c);
    return out;
}

void expectReadInPlace(const QList<std::pair<QByteArray, QByteArray>> &lines)
{
    for (const auto &[line, expected] : lines) {
        const std::optional<ShellWords::Reading> alone = ShellWords::read(line, false);
        // After a command that makes every line be read word by word.
        const std::optional<ShellWords::Reading> full = ShellWords::read("a$b; " + line, false);
        if (expected.isNull()) {
            EXPECT_FALSE(alone) << line.toStdString() << " read as " << alone->text.toStdString();
            EXPECT_FALSE(full) << line.toStdString();
            continue;
        }
        EXPECT_TRUE(alone && full) << line.toStdString();
        if (!alone || !full)
            continue;
        EXPECT_EQ(alone->text, expected + "\n") << line.toStdString();
        EXPECT_EQ(full->text, "a$b; " + expected + "\n") << line.toStdString();
        EXPECT_EQ(alone->from.size(), 1u) << line.toStdString();
    }
}

} // namespace ShellPackageCases
