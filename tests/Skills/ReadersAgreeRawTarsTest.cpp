// The archive reader against what reference readers really write: seeded
// tars put together header by header (global and per-member pax records,
// GNU long names, a prefix field under every magic, lying sizes, odd types),
// bytes no canonical writer leaves (padding, name fields past their NUL,
// zero blocks with data after), extracted at test time by Python's tarfile
// (extractall, default filter), GNU tar (also with -i), bsdtar and npm's
// node-tar. Every file a reader writes, inside its folder or out of it, must
// be a member the reader handed over under that name with those bytes,
// unless it called the archive unscannable.
#include "Skills/PackageArchive.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Reading
{
    PackageArchive::Problem problem;
    // Every member under a name: a reader may write any one of them.
    QMap<QByteArray, QList<QByteArray>> members;
};

Reading readingOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << path.toStdString() << " is missing";
        return {};
    }
    const QByteArray bytes = file.readAll();
    Reading reading;
    PackageArchive::Budget budget;
    reading.problem = PackageArchive::read(bytes, budget, [&](PackageArchive::Member &&member) {
        // Written where its name says, "./" and doubled slashes dropped.
        reading.members[QDir::cleanPath(QString::fromUtf8(member.name)).toUtf8()].append(member.bytes);
    });
    return reading;
}

} // namespace

TEST(ReadersAgree, EveryFileATarReaderWritesIsReadUnderItsNameOrUnscannable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess python;
    python.start(
        "python3", { QStringLiteral(TANDREL_TEST_FIXTURES "/archives/raw_tars.py"), dir.path(), "74", "48" });
    ASSERT_TRUE(python.waitForFinished(300'000)) << python.errorString().toStdString();
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QFile manifestFile(dir.filePath("manifest.json"));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonArray manifest = QJsonDocument::fromJson(manifestFile.readAll()).array();
    // Most bends leave the tars readable to someone.
    ASSERT_GT(manifest.size(), 80);

    QMap<QString, Reading> readings;
    QSet<QString> readers;
    int compared = 0;
    int unscannable = 0;
    for (const QJsonValue &value : manifest) {
        const QJsonObject written = value.toObject();
        const QString file = written["file"].toString();
        if (!readings.contains(file)) {
            readings.insert(file, readingOf(dir.filePath("files/" + file)));
            unscannable += readings[file].problem.has_value();
        }
        const Reading &reading = readings[file];
        readers.insert(written["reader"].toString());
        if (reading.problem)
            continue;
        const QByteArray member = written["member"].toString().toUtf8();
        const QByteArray data = QByteArray::fromHex(written["data"].toString().toLatin1());
        ++compared;
        EXPECT_TRUE(reading.members.contains(member))
            << file.toStdString() << ": " << written["reader"].toString().toStdString() << " writes "
            << member.toStdString() << ", which the reader neither handed over nor called unscannable";
        if (reading.members.contains(member)) {
            EXPECT_TRUE(reading.members.value(member).contains(data))
                << file.toStdString() << ": " << written["reader"].toString().toStdString() << " writes "
                << member.toStdString() << " with other bytes than the reader handed over";
        }
    }
    // Both sides are exercised: clean tars are read whole, bent ones refused.
    EXPECT_GT(compared, 30);
    EXPECT_GT(unscannable, 5);
    // Each reader that ran wrote something; npm's node-tar among them.
    QFile ranFile(dir.filePath("readers.json"));
    ASSERT_TRUE(ranFile.open(QIODevice::ReadOnly));
    QSet<QString> ran;
    for (const QJsonValue &reader : QJsonDocument::fromJson(ranFile.readAll()).array())
        ran.insert(reader.toString());
    EXPECT_EQ(readers, ran);
    ASSERT_FALSE(QStandardPaths::findExecutable("npm").isEmpty())
        << "npm is not installed: node-tar, which npm installs packages with, cannot be asked";
    const QSet<QString> expected { "tarfile", "gnu-tar", "gnu-tar-i", "bsdtar", "node-tar" };
    EXPECT_EQ(ran, expected);
}
