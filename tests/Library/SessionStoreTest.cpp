#include "Library/SessionStore.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Library/Session.h"
#include "Library/SessionMeta.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QJsonObject readObject(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString makeSessionFolder(const QString &name, const QByteArray &meta)
{
    const QString folder = QDir(SessionStore::sessionsRoot()).filePath(name);
    QDir().mkpath(folder);
    if (!meta.isNull())
        writeBytes(folder + "/meta.json", meta);
    return folder;
}

} // namespace

TEST(SessionStore, NewSessionFoldersAndFirstMetaPerKind)
{
    tandrel::test::TempLibrary library;
    const struct
    {
        SessionKind kind;
        const char *raw;
        bool hasPins;
    } cases[] = { { SessionKind::workflow, "workflow", false }, { SessionKind::feedback, "feedback", false },
        { SessionKind::webFeedback, "webFeedback", true }, { SessionKind::sop, "sop", false } };
    for (const auto &c : cases) {
        const Session session = Session::makeNew(c.kind);
        EXPECT_EQ(session.folder, library.root() + "/sessions/" + session.id);
        EXPECT_TRUE(QFileInfo(session.folder + "/out").isDir());
        EXPECT_EQ(QFileInfo(session.folder + "/pins").isDir(), c.hasPins) << c.raw;
        const QJsonObject meta = readObject(session.metaPath());
        EXPECT_EQ(meta.keys(), (QStringList { "createdAt", "final", "id", "kind", "schema" }));
        EXPECT_EQ(meta["kind"].toString(), c.raw);
        EXPECT_EQ(meta["final"], QJsonValue(false));
        EXPECT_EQ(meta["schema"], QJsonValue(1));
        EXPECT_EQ(meta["id"].toString(), session.id);
        EXPECT_FALSE(session.name);
    }
    EXPECT_EQ(SessionStore::listSessions().size(), 4);
}

TEST(SessionStore, IdIsLocalStampAndEightHexDigits)
{
    const QDateTime at(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::LocalTime);
    const QString id = Session::generateID(at);
    EXPECT_TRUE(QRegularExpression("^20250301-140509-[0-9a-f]{8}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(Session::generateID(at), id);
}

TEST(SessionStore, MetaIsPrettySortedAndDropsTheFraction)
{
    tandrel::test::TempLibrary library;
    Session session = Session::makeNew(SessionKind::sop);
    const QDateTime stop = QDateTime::fromString("2025-03-01T14:05:09.750Z", Qt::ISODateWithMs);
    session.name = "a/b";
    Session::writeMeta(session, true, stop);
    const QByteArray bytes = *RecordFile::read(session.metaPath());
    const QString expected
        = QStringLiteral("{\n  \"createdAt\" : \"%1\",\n  \"final\" : true,\n  \"id\" : \"%2\",\n"
                         "  \"kind\" : \"sop\",\n  \"name\" : \"a/b\",\n  \"schema\" : 1,\n"
                         "  \"stoppedAt\" : \"2025-03-01T14:05:09Z\"\n}")
              .arg(TandrelJson::formatDate(session.createdAt), session.id);
    EXPECT_EQ(QString::fromUtf8(bytes), expected);

    const Session loaded = SessionStore::loadSession(session.folder);
    EXPECT_EQ(loaded.id, session.id);
    EXPECT_EQ(loaded.createdAt.toSecsSinceEpoch(), session.createdAt.toSecsSinceEpoch());
    EXPECT_EQ(loaded.createdAt.toMSecsSinceEpoch() % 1000, 0);
    EXPECT_EQ(SessionMeta::read(session.metaPath())->stoppedAt->toMSecsSinceEpoch(),
        stop.toSecsSinceEpoch() * 1000);
}

TEST(SessionStore, WriteMetaKeepsStopTimeAndNameAlreadyInTheFile)
{
    tandrel::test::TempLibrary library;
    const Session session = Session::makeNew(SessionKind::workflow);
    const QDateTime stop = QDateTime::fromSecsSinceEpoch(1741000000, QTimeZone::utc());
    Session::writeMeta(session, false, stop);
    SessionStore::rename(session.id, "Named");
    Session::writeMeta(session, true, std::nullopt);
    const auto meta = SessionMeta::read(session.metaPath());
    ASSERT_TRUE(meta);
    EXPECT_TRUE(meta->final);
    EXPECT_EQ(meta->stoppedAt, stop);
    EXPECT_EQ(meta->name, "Named");
}

TEST(SessionStore, LenientMetaReads)
{
    tandrel::test::TempLibrary library;
    const struct
    {
        const char *name;
        const char *meta; // nullptr: no meta.json
        bool readable;
        SessionKind kind;
    } cases[] = {
        { "no-meta", nullptr, false, SessionKind::workflow },
        { "corrupt", "{not json", false, SessionKind::workflow },
        { "no-kind", R"({"createdAt":"2025-03-01T14:05:09Z","final":false,"id":"no-kind","schema":1})", true,
            SessionKind::workflow },
        { "bad-kind",
            R"({"createdAt":"2025-03-01T14:05:09Z","final":false,"id":"bad-kind","kind":"x","schema":1})",
            false, SessionKind::workflow },
        { "no-final", R"({"createdAt":"2025-03-01T14:05:09Z","id":"no-final","kind":"sop","schema":1})",
            false, SessionKind::workflow },
        { "fraction", R"({"createdAt":"2025-03-01T14:05:09.5Z","final":false,"id":"fraction","schema":1})",
            false, SessionKind::workflow },
        { "schema7",
            R"({"createdAt":"2025-03-01T14:05:09Z","final":true,"id":"schema7","kind":"feedback","schema":7,"extra":1})",
            true, SessionKind::feedback },
    };
    for (const auto &c : cases) {
        const QString folder = makeSessionFolder(c.name, c.meta ? QByteArray(c.meta) : QByteArray());
        const Session session = SessionStore::loadSession(folder);
        EXPECT_EQ(session.id, c.name);
        EXPECT_EQ(session.kind, c.kind) << c.name;
        EXPECT_FALSE(session.name);
        if (c.readable)
            EXPECT_EQ(session.createdAt, QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), QTimeZone::utc()))
                << c.name;
        else
            EXPECT_NE(session.createdAt, QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), QTimeZone::utc()))
                << c.name;
    }
}

TEST(SessionStore, ListingIsNewestFirstAndSkipsHiddenFilesAndLinks)
{
    tandrel::test::TempLibrary library;
    const auto meta = [](const char *id, const char *date) {
        return QStringLiteral(R"({"createdAt":"%1","final":true,"id":"%2","schema":1})")
            .arg(date, id)
            .toUtf8();
    };
    makeSessionFolder("old", meta("old", "2024-01-01T00:00:00Z"));
    makeSessionFolder("new", meta("new", "2025-01-01T00:00:00Z"));
    makeSessionFolder(".hidden", meta("hidden", "2026-01-01T00:00:00Z"));
    writeBytes(SessionStore::sessionsRoot() + "/plain-file", "x");
    QFile::link(SessionStore::sessionsRoot() + "/new", SessionStore::sessionsRoot() + "/link");
    QStringList ids;
    for (const Session &session : SessionStore::listSessions())
        ids << session.id;
    EXPECT_EQ(ids, (QStringList { "new", "old" }));
}

TEST(SessionStore, StoredIdDifferentFromFolderNameIsListedUnderTheStoredId)
{
    tandrel::test::TempLibrary library;
    makeSessionFolder(
        "folder-a", R"({"createdAt":"2025-03-01T14:05:09Z","final":true,"id":"other","schema":1})");
    ASSERT_EQ(SessionStore::listSessions().size(), 1);
    EXPECT_EQ(SessionStore::listSessions().first().id, "other");
    // An id that could not name a folder is never handed out.
    makeSessionFolder(
        "folder-b", R"({"createdAt":"2025-03-01T14:05:09Z","final":true,"id":"..","schema":1})");
    EXPECT_EQ(SessionStore::loadSession(SessionStore::sessionsRoot() + "/folder-b").id, "folder-b");
}

TEST(SessionStore, RenameTrimsAndKeepsState)
{
    tandrel::test::TempLibrary library;
    const Session session = Session::makeNew(SessionKind::feedback);
    const QDateTime stop = QDateTime::fromSecsSinceEpoch(1741000000, QTimeZone::utc());
    Session::writeMeta(session, true, stop);

    const Session renamed = SessionStore::rename(session.id, "  Word \n");
    EXPECT_EQ(renamed.name, "Word");
    auto meta = SessionMeta::read(session.metaPath());
    EXPECT_EQ(meta->name, "Word");
    EXPECT_TRUE(meta->final);
    EXPECT_EQ(meta->stoppedAt, stop);

    EXPECT_FALSE(SessionStore::rename(session.id, " \t ").name);
    meta = SessionMeta::read(session.metaPath());
    EXPECT_FALSE(meta->name);
    EXPECT_TRUE(meta->final);
    EXPECT_FALSE(readObject(session.metaPath()).contains("name"));
}

TEST(SessionStore, RenameKeepsEveryOtherFieldOfTheRecord)
{
    tandrel::test::TempLibrary library;
    const Session session = Session::makeNew(SessionKind::webFeedback);
    const QDateTime stop = QDateTime::fromSecsSinceEpoch(1741000000, QTimeZone::utc());
    // Every field set away from its default, so a field a rename forgets shows.
    Session::writeMeta(session, true, stop, SessionMeta::cutShortByFullDisk);
    const auto before = SessionMeta::read(session.metaPath());
    ASSERT_TRUE(before);
    ASSERT_EQ(before->cutShort, SessionMeta::cutShortByFullDisk);

    for (const char *name : { "Checkout review", "" }) {
        SessionStore::rename(session.id, name);
        const auto after = SessionMeta::read(session.metaPath());
        ASSERT_TRUE(after) << name;
        SessionMeta expected = *before;
        expected.name = *name ? std::optional<QString>(name) : std::nullopt;
        EXPECT_EQ(*after, expected) << name << "\n" << QJsonDocument(after->toJson()).toJson().toStdString();
    }
}

TEST(SessionStore, RenameOfAMissingSessionCreatesNothing)
{
    tandrel::test::TempLibrary library;
    try {
        SessionStore::rename("20250101-000000-deadbeef", "x");
        FAIL() << "expected an error";
    } catch (const DomainError &error) {
        EXPECT_EQ(error.domain(), "Tandrel.SessionStore");
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.description(), "Session 20250101-000000-deadbeef was not found");
    }
    EXPECT_FALSE(QFileInfo::exists(SessionStore::sessionsRoot() + "/20250101-000000-deadbeef"));
}

TEST(SessionStore, DeleteRemovesTheFolderAndToleratesAMissingOne)
{
    tandrel::test::TempLibrary library;
    const Session session = Session::makeNew(SessionKind::webFeedback);
    writeBytes(session.filePath("video/walkthrough.mov"), "v");
    SessionStore::deleteSession(session.id);
    EXPECT_FALSE(QFileInfo::exists(session.folder));
    EXPECT_NO_THROW(SessionStore::deleteSession(session.id));
}

TEST(SessionStore, UnsafeIdsAreRefusedBeforeAnyPathIsBuilt)
{
    tandrel::test::TempLibrary library;
    const Session kept = Session::makeNew(SessionKind::sop);
    for (const char *bad : { "", ".", "..", "a/../..", "../sessions" }) {
        EXPECT_THROW(SessionStore::deleteSession(bad), TandrelError) << bad;
        EXPECT_THROW(SessionStore::rename(bad, "x"), TandrelError) << bad;
    }
    EXPECT_TRUE(QFileInfo(kept.folder).isDir());
    EXPECT_TRUE(QFileInfo(library.root()).isDir());
}

TEST(SessionStore, DeletingALinkedSessionRemovesOnlyTheLink)
{
    tandrel::test::TempLibrary library;
    const QString outside = library.tempPath() + "/outside";
    writeBytes(outside + "/precious.txt", "keep");
    ASSERT_TRUE(QFile::link(outside, SessionStore::sessionsRoot() + "/linked"));
    SessionStore::deleteSession("linked");
    EXPECT_FALSE(QFileInfo(SessionStore::sessionsRoot() + "/linked").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + "/precious.txt"));
}

TEST(SessionStore, WalkthroughVideoPrefersMov)
{
    tandrel::test::TempLibrary library;
    const Session session = Session::makeNew(SessionKind::workflow);
    EXPECT_FALSE(session.existingWalkthroughVideoFile());
    writeBytes(session.filePath("video/walkthrough.mp4"), "4");
    EXPECT_EQ(session.existingWalkthroughVideoFile(), session.filePath("video/walkthrough.mp4"));
    writeBytes(session.filePath("video/walkthrough.mov"), "m");
    EXPECT_EQ(session.existingWalkthroughVideoFile(), session.filePath("video/walkthrough.mov"));
}

TEST(SessionStore, SessionsRootComesBackAndAFileInItsPlaceFailsWrites)
{
    tandrel::test::TempLibrary library;
    EXPECT_FALSE(QFileInfo::exists(library.root()));
    EXPECT_TRUE(QFileInfo(SessionStore::sessionsRoot()).isDir());
    QDir(SessionStore::sessionsRoot()).removeRecursively();
    EXPECT_TRUE(QFileInfo(SessionStore::sessionsRoot()).isDir());

    QDir(SessionStore::sessionsRoot()).removeRecursively();
    writeBytes(library.root() + "/sessions", "not a folder");
    EXPECT_EQ(SessionStore::sessionsRoot(), library.root() + "/sessions");
    EXPECT_TRUE(SessionStore::listSessions().isEmpty());
    EXPECT_THROW(Session::makeNew(SessionKind::sop), TandrelError);
}

TEST(SessionStore, LoadedSessionDiffersFromTheNewOneOnlyByTheFraction)
{
    tandrel::test::TempLibrary library;
    Session made = Session::makeNew(SessionKind::sop);
    made.createdAt = made.createdAt.addMSecs(500 - made.createdAt.time().msec()); // force a fraction
    Session::writeMeta(made, false, std::nullopt);
    const Session loaded = SessionStore::loadSession(made.folder);
    EXPECT_EQ(loaded.id, made.id);
    EXPECT_NE(loaded, made);
    EXPECT_NE(qHash(loaded), qHash(made));
}
