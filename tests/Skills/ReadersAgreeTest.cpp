// The scanner against reference readers of the same bytes: seeded archives,
// mutated (truncated, bit-flipped, doubled, appended, lying headers, folder
// modes, long comments, a zip hidden behind a zip64 end record, ar and WARC
// archives without a zero byte), read by Python's zipfile and tarfile, by
// GNU tar, by bsdtar, by unzip and by GNU gzip at test time. Every member one of them extracts carries download lines with
// tokens of their own; each token must be in a finding of the scanner (its
// bytes were searched) unless the scanner called the file unscannable.
#include "Skills/SkillSecurityScanner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString generator()
{
    return QStringLiteral(TANDREL_TEST_FIXTURES "/archives/mutated_archives.py");
}

// Whether the scanner says it could not scan the file, or a member of it. A
// package-wide budget does not count: the generated archives are far below
// it, and counting it would let one tripped budget cover every file.
bool calledUnscannable(const SkillSecurityReport &report, const QString &file)
{
    return std::any_of(report.findings.cbegin(), report.findings.cend(), [&](const SecurityFinding &f) {
        return f.severity == SecuritySeverity::critical
            && f.reason.contains(QLatin1String("could not be scanned"))
            && (f.filePath == file || f.filePath.startsWith(file + "!/"));
    });
}

bool seen(const SkillSecurityReport &report, const QString &token)
{
    const QString line = "example.test/" + token + ")";
    return std::any_of(report.findings.cbegin(), report.findings.cend(),
        [&](const SecurityFinding &f) { return f.snippet.contains(line) || f.context.contains(line); });
}

} // namespace

TEST(ReadersAgree, EveryMemberAReferenceReaderExtractsIsScannedOrCalledUnscannable)
{
    QTemporaryDir dir;
    const QString generated = dir.filePath("archives");
    QProcess python;
    python.start("python3", { generator(), generated, "74", "120" });
    ASSERT_TRUE(python.waitForFinished(300'000)) << python.errorString().toStdString();
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QFile manifestFile(generated + "/manifest.json");
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonArray manifest = QJsonDocument::fromJson(manifestFile.readAll()).array();
    // The readers find members in most of the files: the generator's bends leave many readable.
    ASSERT_GT(manifest.size(), 100);

    QMap<QString, SkillSecurityReport> reports;
    QSet<QString> readers;
    int checkedTokens = 0;
    const QRegularExpression token("example\\.test/([A-Za-z0-9_]+)\\)");
    for (const QJsonValue &value : manifest) {
        const QJsonObject extracted = value.toObject();
        const QString file = extracted["file"].toString();
        if (!reports.contains(file)) {
            // Each file is a package of its own.
            const QString package = dir.filePath("package-" + file);
            QDir().mkpath(package);
            QFile::copy(generated + "/" + file, package + "/" + file);
            reports.insert(file, SkillSecurityScanner::scan(package));
        }
        const SkillSecurityReport &report = reports[file];
        // Every reader extracts something of the generated files.
        readers.insert(extracted["reader"].toString());
        if (calledUnscannable(report, file))
            continue;
        const QString data
            = QString::fromLatin1(QByteArray::fromHex(extracted["data"].toString().toLatin1()));
        for (auto match = token.globalMatch(data); match.hasNext();) {
            const QString found = match.next().captured(1);
            ++checkedTokens;
            EXPECT_TRUE(seen(report, found))
                << file.toStdString() << ": " << extracted["reader"].toString().toStdString() << " extracts "
                << extracted["member"].toString().toStdString() << " with " << found.toStdString()
                << ", which the scanner neither read nor called unscannable";
        }
    }
    // Some members were read whole and checked.
    EXPECT_GT(checkedTokens, 50);
    EXPECT_EQ(readers, (QSet<QString> { "zipfile", "tarfile", "gnu-tar", "bsdtar", "unzip", "zcat" }));
}
