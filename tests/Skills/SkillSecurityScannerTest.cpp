#include "Skills/SkillSecurityScanner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// "category path[:line]" for each finding, in report order, one a line.
std::string summary(const SkillSecurityReport &report)
{
    QStringList out;
    for (const auto &f : report.findings)
        out << f.category + QLatin1Char(' ') + f.filePath
                + (f.line ? ":" + QString::number(*f.line) : QString());
    return out.join('\n').toStdString();
}

std::string lines(const QStringList &list)
{
    return list.join('\n').toStdString();
}

} // namespace

TEST(SkillSecurityScanner, WalkReportsStructureAndSkipsWhatItMust)
{
    QTemporaryDir dir;
    const QString pkg = dir.path() + "/pkg";
    write(pkg + "/.git/hooks/post-checkout", "exec(x)\n");
    write(pkg + "/node_modules/a/index.js", "exec(x)\n");
    write(pkg + "/.github/workflows/ci.yml", "name: ci\n");
    write(pkg + "/.env", "X=1\n");
    write(pkg + "/Package.json", "{}");
    write(pkg + "/sub/PACKAGE.JSON", "{}");
    write(pkg + "/package.json.bak", "{}");
    write(pkg + "/exact.txt", QByteArray(1'000'000, 'a').replace(0, 7, "exec(x)"));
    write(pkg + "/large.txt", QByteArray(1'000'001, 'a'));
    write(pkg + "/utf16.txt", QByteArray("e\0x\0e\0c\0", 8));
    write(pkg + "/image.png", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10));
    write(pkg + "/latin1.txt", "caf\xe9 exec(x)\n");
    write(pkg + "/empty.md", "");
    write(pkg + "/B.md", "eval(x)\n");
    write(pkg + "/a.md", "eval(x)\n");

    const SkillSecurityReport report = SkillSecurityScanner::scan(pkg);
    EXPECT_EQ(summary(report),
        lines({ "process-execution exact.txt:1", "dynamic-code-execution B.md:1",
            "dynamic-code-execution a.md:1", "hidden-path .env", "hidden-path .github",
            "hidden-path .github/workflows/ci.yml", "dependency-manifest Package.json",
            "minified-or-obfuscated exact.txt:1", "dependency-manifest sub/PACKAGE.JSON" }));
    EXPECT_EQ(report.scannedFileCount, 13);
    EXPECT_EQ(report.skippedLargeFileCount, 1);
    EXPECT_EQ(report.skippedBinaryFileCount, 3);
    EXPECT_LE(std::abs(report.scannedAt.secsTo(QDateTime::currentDateTimeUtc())), 5);
}

TEST(SkillSecurityScanner, LinksAreFollowedOnlyInsideThePackage)
{
    QTemporaryDir dir;
    const QString pkg = dir.path() + "/pkg";
    const QString secret = dir.path() + "/outside/credentials";
    write(secret, "aws_secret_access_key = CANARY-3f9a exec(x)\n");
    write(pkg + "/docs/real.md", "exec(x)\n");
    ASSERT_TRUE(QFile::link(secret, pkg + "/creds.md"));
    ASSERT_TRUE(QFile::link(dir.path() + "/outside", pkg + "/outdir"));
    ASSERT_TRUE(QFile::link(pkg + "/docs/real.md", pkg + "/alias.md"));
    ASSERT_TRUE(QFile::link(pkg + "/nowhere", pkg + "/dangling.md"));

    const SkillSecurityReport report = SkillSecurityScanner::scan(pkg);
    // The inside link reads its target, under the target's own path.
    EXPECT_EQ(
        summary(report), lines({ "process-execution docs/real.md:1", "process-execution docs/real.md:1" }));
    EXPECT_EQ(report.scannedFileCount, 2);
    for (const auto &f : report.findings)
        EXPECT_FALSE(f.context.contains("CANARY") || f.snippet.contains("CANARY"));
}

TEST(SkillSecurityScanner, MissingFolderGivesAnEmptyReport)
{
    const SkillSecurityReport report = SkillSecurityScanner::scan("/nonexistent/tandrel/pkg");
    EXPECT_TRUE(report.findings.isEmpty());
    EXPECT_EQ(report.scannedFileCount, 0);
    EXPECT_TRUE(report.scannedAt.isValid());
}
