#include "Core/LibraryPrivacy.h"
#include "Browser/BrowserEventStore.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelStorage.h"
#include "Library/EventWriter.h"
#include "Library/Session.h"
#include "Library/SessionStore.h"
#include "Platform/CafFileWriter.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using tandrel::test::TempLibrary;

mode_t modeOf(const QString &path)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// The most permissive umask, so every private mode is Tandrel's own doing.
class OpenUmask
{
public:
    OpenUmask()
        : m_previous(::umask(0))
    {
    }
    ~OpenUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LibraryPrivacyTest, EverythingMadeUnderTheLibraryIsPrivateWhateverTheUmask)
{
    OpenUmask umask;
    TempLibrary library;
    const Session session = Session::makeNew(SessionKind::sop);
    RecordFile::makeFolder(session.filePath(QStringLiteral("narration")));
    RecordFile::writeJson(session.filePath(QStringLiteral("sop.json")), QJsonObject { { "steps", 1 } });
    RecordFile::writeText(session.filePath(QStringLiteral("sop.md")), QStringLiteral("# SOP"));
    {
        EventWriter writer(session.eventsPath());
        writer.close();
    }
    {
        QAudioFormat format;
        format.setSampleFormat(QAudioFormat::Int16);
        format.setSampleRate(16000);
        format.setChannelCount(1);
        CafFileWriter audio;
        audio.open(session.filePath(QStringLiteral("narration/narration.caf")), format);
        audio.close();
    }
    {
        const BrowserEventStore browser(session.folder);
        BrowserPin pin;
        pin.index = 1;
        browser.storePin(pin, QStringLiteral("data:image/png;base64,UE5H"));
        BrowserConsoleEvent message;
        message.text = QStringLiteral("boom");
        browser.writeConsoleEvent(message);
    }

    EXPECT_EQ(modeOf(library.root()), 0700u);
    int checked = 0;
    QDirIterator walk(
        library.root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        EXPECT_EQ(modeOf(path), walk.fileInfo().isDir() ? 0700u : 0600u) << path.toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 7);

    // Outside the library the ordinary rules stay.
    const QString outside = library.tempPath() + QStringLiteral("/export.txt");
    RecordFile::writeText(outside, QStringLiteral("shared"));
    EXPECT_EQ(modeOf(outside), 0666u);
}

TEST(LibraryPrivacyTest, ALibraryRootLeftOpenByAnEarlierVersionBecomesPrivate)
{
    TempLibrary library;
    ASSERT_TRUE(QDir().mkpath(library.root()));
    ASSERT_EQ(::chmod(QFile::encodeName(library.root()).constData(), 0755), 0);
    SessionStore::sessionsRoot();
    EXPECT_EQ(modeOf(library.root()), 0700u);
}

// Real links in a temporary home: nothing is written through them, while a
// linked session is still read.
class LibraryLinkTest : public ::testing::Test
{
protected:
    TempLibrary library;
    QTemporaryDir outside;

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(SessionStore::sessionsRoot())); }
};

TEST_F(LibraryLinkTest, RenamingASessionWhoseMetaIsALinkLeavesTheTargetAlone)
{
    const Session session = Session::makeNew(SessionKind::workflow);
    Session::writeMeta(session, true, QDateTime::currentDateTimeUtc());
    const QString target = outside.filePath(QStringLiteral("victim.json"));
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("{\"precious\":true}");
    victim.close();
    ASSERT_TRUE(QFile::remove(session.metaPath()));
    ASSERT_TRUE(QFile::link(target, session.metaPath()));

    EXPECT_THROW(SessionStore::rename(session.id, QStringLiteral("Renamed")), TandrelError);
    EXPECT_EQ(readAll(target), QByteArray("{\"precious\":true}"));
    EXPECT_TRUE(QFileInfo(session.metaPath()).isSymLink());
}

TEST_F(LibraryLinkTest, ALinkedSessionFolderIsReadButNeverWrittenInto)
{
    const QString elsewhere = outside.filePath(QStringLiteral("20260101-120000-abcdef"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QFile meta(elsewhere + QStringLiteral("/meta.json"));
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
    meta.write(R"({"createdAt":"2026-01-01T12:00:00Z","final":true,"id":"20260101-120000-abcdef",)"
               R"("kind":"workflow","schema":1})");
    meta.close();
    const QString linked = SessionStore::folderFor(QStringLiteral("20260101-120000-abcdef"));
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    const QStringList before = QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // Read as before (a project step may point at it).
    EXPECT_EQ(SessionStore::loadSession(linked).kind, SessionKind::workflow);
    EXPECT_THROW(
        SessionStore::rename(QStringLiteral("20260101-120000-abcdef"), QStringLiteral("New")), TandrelError);
    EXPECT_THROW(RecordFile::writeText(linked + QStringLiteral("/sop.md"), QStringLiteral("x")), FileError);
    EXPECT_THROW(RecordFile::makeFolder(linked + QStringLiteral("/narration")), FileError);
    EXPECT_THROW(EventWriter(linked + QStringLiteral("/events.jsonl")), FileError);
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(readAll(elsewhere + QStringLiteral("/meta.json")).contains("New"), false);
}

TEST_F(LibraryLinkTest, AFolderOrDeviceWhereARecordGoesIsRefused)
{
    const Session session = Session::makeNew(SessionKind::workflow);
    ASSERT_TRUE(QDir().mkpath(session.filePath(QStringLiteral("sop.md"))));
    EXPECT_THROW(
        RecordFile::writeText(session.filePath(QStringLiteral("sop.md")), QStringLiteral("x")), FileError);
    EXPECT_THROW(LibraryPrivacy::prepareFile(session.filePath(QStringLiteral("sop.md"))), FileError);
    // An ordinary record is replaced as before.
    RecordFile::writeText(session.filePath(QStringLiteral("request.md")), QStringLiteral("one"));
    RecordFile::writeText(session.filePath(QStringLiteral("request.md")), QStringLiteral("two"));
    EXPECT_EQ(readAll(session.filePath(QStringLiteral("request.md"))), QByteArray("two"));
}

} // namespace
