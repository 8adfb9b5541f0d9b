#include "Core/RecordFile.h"
#include "Browser/BrowserEventStore.h"
#include "Core/TandrelError.h"
#include "Library/Event.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file of exactly sizeBytes: one real line, then a sparse tail.
void makeFile(const QString &path, qint64 sizeBytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"kind":"start","ts":1})"
               "\n");
    ASSERT_TRUE(file.resize(sizeBytes));
}

struct FileState
{
    qint64 size = 0;
    QDateTime modified;
    QByteArray sha256;

    static FileState of(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        const QFileInfo info(path);
        return { info.size(), info.lastModified(), hash.result() };
    }
    bool operator==(const FileState &) const = default;
};

TEST(RecordFile, ARecordOverTheLimitIsRefusedNamingItAndLeftUntouched)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("session.json"));
    makeFile(path, RecordFile::largestRecordBytes + 1);
    const FileState before = FileState::of(path);

    try {
        RecordFile::readChecked(path);
        FAIL() << "an oversized record was read";
    } catch (const FileError &error) {
        EXPECT_EQ(error.path(), path);
        EXPECT_TRUE(error.description().contains(path)) << error.description().toStdString();
        EXPECT_TRUE(error.description().contains(QStringLiteral("too large")))
            << error.description().toStdString();
    }
    EXPECT_FALSE(RecordFile::read(path));
    EXPECT_FALSE(RecordFile::readUtf8(path));
    EXPECT_EQ(FileState::of(path), before);

    // At the limit it is still read.
    ASSERT_TRUE(QFile::resize(path, RecordFile::largestRecordBytes));
    const auto bytes = RecordFile::read(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), RecordFile::largestRecordBytes);
}

TEST(RecordFile, AnEventLogOverItsLimitIsNeitherLoadedNorRewritten)
{
    QTemporaryDir temp;
    const QString events = temp.filePath(QStringLiteral("events.jsonl"));
    // Event logs get the larger bound: a log past the record limit still reads.
    makeFile(events, RecordFile::largestRecordBytes + 1);
    EXPECT_EQ(readEvents(events).size(), 1);

    makeFile(events, RecordFile::largestEventLogBytes + 1);
    const FileState eventsBefore = FileState::of(events);
    EXPECT_TRUE(readEvents(events).isEmpty());
    EXPECT_EQ(FileState::of(events), eventsBefore);

    // A browser log is appended by rewriting it: an oversized one must stay as it is.
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("browser")));
    const QString console = temp.filePath(QStringLiteral("browser/console.jsonl"));
    makeFile(console, RecordFile::largestEventLogBytes + 1);
    const FileState consoleBefore = FileState::of(console);
    const BrowserEventStore store(temp.path());
    BrowserConsoleEvent event;
    event.timestamp = 2;
    event.level = QStringLiteral("error");
    event.text = QStringLiteral("boom");
    try {
        store.writeConsoleEvent(event);
        FAIL() << "an oversized log was rewritten";
    } catch (const FileError &error) {
        EXPECT_EQ(error.path(), console);
    }
    EXPECT_EQ(FileState::of(console), consoleBefore);
    EXPECT_TRUE(store.listConsoleEvents().empty());
}

TEST(RecordFile, Utf8TextAndFolders)
{
    QTemporaryDir temp;
    const QString text = temp.filePath(QStringLiteral("text.md"));
    RecordFile::writeAtomically(text, QByteArray("\xEF\xBB\xBFh\xC3\xA9llo"));
    EXPECT_EQ(RecordFile::readUtf8(text), QStringLiteral("h\u00e9llo"));

    const QString broken = temp.filePath(QStringLiteral("broken.md"));
    RecordFile::writeAtomically(broken, QByteArray("ab\xC3"));
    bool notUtf8 = false;
    EXPECT_FALSE(RecordFile::readUtf8(broken, &notUtf8));
    EXPECT_TRUE(notUtf8);

    notUtf8 = false;
    EXPECT_FALSE(RecordFile::readUtf8(temp.filePath(QStringLiteral("missing.md")), &notUtf8));
    EXPECT_FALSE(notUtf8);

    const QString nested = temp.filePath(QStringLiteral("a/b/c"));
    RecordFile::makeFolder(nested);
    EXPECT_TRUE(QFileInfo(nested).isDir());
    RecordFile::makeFolder(nested);
    EXPECT_THROW(RecordFile::makeFolder(text), FileError);
    EXPECT_THROW(RecordFile::makeFolder(text + QStringLiteral("/inside")), FileError);
}

} // namespace
