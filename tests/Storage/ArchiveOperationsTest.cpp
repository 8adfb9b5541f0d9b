// Export, offload and restore against a real second filesystem (a tmpfs the
// storage rules treat as an external drive).
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Library/SessionMeta.h"
#include "Storage/ByteCountText.h"
#include "Storage/DriveFullError.h"
#include "Storage/RecordingArchiveError.h"
#include "Storage/RecordingArchiveManifest.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingArchiveReceipt.h"
#include "Storage/RecordingArchiveService.h"
#include "Storage/RecordingFixture.h"
#include "Storage/TransferCancelled.h"
#include "Support/OwnCondition.h"
#include "Support/ScratchVolume.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QScopeGuard>
#include <QStorageInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tandrel::test;

namespace {

const QStringList mediaPaths { QStringLiteral("narration/narration.caf"),
    QStringLiteral("video/walkthrough.mov"), QStringLiteral("voice/note-001.caf") };

QStringList entriesBelow(const QString &folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// What a file, or every file below a folder, takes on its drive.
qint64 occupiedBytes(const QString &path)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    if (!S_ISDIR(status.st_mode))
        return static_cast<qint64>(status.st_blocks) * 512;
    qint64 total = 0;
    for (const QString &entry : entriesBelow(path))
        total += occupiedBytes(path + QLatin1Char('/') + entry);
    return total;
}

// As another program would: writes one file until its drive is full, then
// gives back `leave` bytes.
void fillDrive(const QString &path, qint64 leave = 0)
{
    QFile filler(path);
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(64 * 1024, 'f');
    while (filler.write(block) > 0 && filler.flush()) { }
    filler.resize(filler.size() - leave);
}

class ArchiveOperations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!volume.isMounted())
            TANDREL_CONDITION_NOT_MADE("mounting a tmpfs was refused; these tests need a second filesystem");
    }

    RecordingArchiveService service() const
    {
        RecordingArchiveService service;
        return service;
    }

    TempLibrary library;
    ScratchVolume volume { 64 * 1024 * 1024 };
    QStringList progress;
    RecordingArchiveService::Progress record = [this](const QString &text) { progress.append(text); };
};

} // namespace

TEST_F(ArchiveOperations, CompleteExportCopiesEveryFileAndProvesIt)
{
    const Session session
        = makeRecording(QStringLiteral("20250101-101010-aaaa"), QStringLiteral("Checkout (beta)"));
    const QMap<QString, QString> before = folderDigests(session.folder);
    const QString archive = service().exportRecording(session, volume.path(), false, record);

    EXPECT_TRUE(QFileInfo(archive).fileName().startsWith(QStringLiteral("Tandrel-Checkout-beta--")));
    EXPECT_TRUE(archive.endsWith(QStringLiteral("-recording")));
    EXPECT_EQ(entriesBelow(volume.path()), QStringList { QFileInfo(archive).fileName() })
        << "no staging left";
    QMap<QString, QString> copied = folderDigests(archive);
    copied.remove(QStringLiteral("tandrel-archive.json"));
    EXPECT_EQ(copied, before);
    EXPECT_EQ(folderDigests(session.folder), before) << "the recording is untouched";

    const RecordingArchiveManifest manifest = RecordingArchiveManifest::decode(
        *RecordFile::read(archive + QStringLiteral("/tandrel-archive.json")));
    EXPECT_TRUE(manifest.complete);
    EXPECT_EQ(manifest.sessionID, session.id);
    EXPECT_EQ(manifest.entries.size(), before.size());
    const qsizetype n = before.size();
    ASSERT_EQ(progress.size(), n + 2);
    EXPECT_EQ(progress.first(), QStringLiteral("Checking recording files…"));
    EXPECT_EQ(progress.at(1), QStringLiteral("Copying file 1 of %1…").arg(n));
    EXPECT_EQ(progress.last(), QStringLiteral("Verifying exported files…"));
}

// A recording the disk cut short says so wherever it goes: each export's
// manifest names why (complete or documents only), and an offload and its
// restore leave meta.json's mark as it was.
TEST_F(ArchiveOperations, ACutShortRecordingKeepsItsMarkThroughExportOffloadAndRestore)
{
    const auto cutShort = [](const Session &session) {
        SessionMeta meta = *SessionMeta::read(session.metaPath());
        meta.cutShort = SessionMeta::cutShortByFullDisk;
        RecordFile::writeJson(session.metaPath(), meta.toJson());
        return session;
    };
    const struct
    {
        const char *id;
        bool documentsOnly;
    } exports[] = { { "20250101-101010-c001", false }, { "20250101-101010-c002", true } };
    for (const auto &exported : exports) {
        SCOPED_TRACE(exported.documentsOnly ? "documents only" : "complete");
        const Session session = cutShort(makeRecording(QString::fromLatin1(exported.id)));
        const QString archive
            = service().exportRecording(session, volume.path(), exported.documentsOnly, record);
        const RecordingArchiveManifest manifest = RecordingArchiveManifest::decode(
            *RecordFile::read(archive + QStringLiteral("/tandrel-archive.json")));
        EXPECT_EQ(manifest.cutShort, SessionMeta::cutShortByFullDisk);
        if (!exported.documentsOnly) {
            EXPECT_EQ(SessionMeta::read(archive + QStringLiteral("/meta.json"))->cutShort,
                SessionMeta::cutShortByFullDisk);
        }
    }

    const Session offloaded = cutShort(makeRecording(QStringLiteral("20250101-101010-c003")));
    service().offload(offloaded, volume.path(), record);
    EXPECT_EQ(SessionMeta::read(offloaded.metaPath())->cutShort, SessionMeta::cutShortByFullDisk);
    service().restore(offloaded, std::nullopt, record);
    EXPECT_EQ(SessionMeta::read(offloaded.metaPath())->cutShort, SessionMeta::cutShortByFullDisk);
}

TEST_F(ArchiveOperations, DocumentsExportKeepsOnlyDocumentsAndImages)
{
    const Session session = makeRecording(QStringLiteral("20250101-101010-bbbb"));
    const QString archive = service().exportRecording(session, volume.path(), true, record);
    EXPECT_TRUE(archive.endsWith(QStringLiteral("-documents")));
    QStringList files = folderDigests(archive).keys();
    files.sort();
    EXPECT_EQ(files,
        (QStringList { QStringLiteral("clicks/click-001.png"), QStringLiteral("narration/narration.txt"),
            QStringLiteral("narration/segments.json"), QStringLiteral("out/SKILL.md"),
            QStringLiteral("sop.json"), QStringLiteral("sop.md"), QStringLiteral("tandrel-archive.json") }));

    const Session mediaOnly = makeRecording(QStringLiteral("20250101-101010-cccc"));
    for (const char *document : { "narration/narration.txt", "narration/segments.json", "sop.json", "sop.md",
             "clicks/click-001.png", "out/SKILL.md" })
        QFile::remove(mediaOnly.folder + QLatin1Char('/') + QLatin1String(document));
    try {
        service().exportRecording(mediaOnly, volume.path(), true, record);
        ADD_FAILURE();
    } catch (const RecordingArchiveError &error) {
        EXPECT_EQ(error.description(), QStringLiteral("There are no generated files to export."));
    }
    EXPECT_EQ(entriesBelow(volume.path()).size(), 1);
}

TEST_F(ArchiveOperations, ExportRefusals)
{
    const Session unfinished = makeRecording(QStringLiteral("20250101-101010-dddd"));
    writeMeta(unfinished, false);
    const Session archived = makeRecording(QStringLiteral("20250101-101010-eeee"));
    writeFile(archived.folder + QStringLiteral("/.tandrel-archive.json"), "{}");
    QDir().mkpath(library.root() + QStringLiteral("/inside"));
    const struct
    {
        Session session;
        QString destination;
        bool documentsOnly;
        QString message;
    } cases[] = {
        { unfinished, volume.path(), true,
            QStringLiteral("Wait until this recording has finished processing before exporting.") },
        { archived, volume.path(), false,
            QStringLiteral("Restore the recording before exporting another complete archive.") },
        { archived, library.root() + QStringLiteral("/inside"), true,
            QStringLiteral("Choose a destination outside Tandrel’s data folder.") },
    };
    for (const auto &c : cases) {
        try {
            service().exportRecording(c.session, c.destination, c.documentsOnly, record);
            ADD_FAILURE() << qPrintable(c.message);
        } catch (const RecordingArchiveError &error) {
            EXPECT_EQ(error.description(), c.message);
        }
    }
    // A documents-only export of an archived recording goes ahead.
    EXPECT_NO_THROW(service().exportRecording(archived, volume.path(), true, record));
    // A missing destination is the file system's error, not the read-only message.
    EXPECT_THROW(
        service().exportRecording(archived, volume.path() + QStringLiteral("/missing"), true, record),
        FileError);
}

TEST_F(ArchiveOperations, OffloadThenRestoreBringsBackTheSameBytes)
{
    const Session session = makeRecording(QStringLiteral("20250101-101010-ffff"), QStringLiteral("Demo"));
    const QMap<QString, QString> before = folderDigests(session.folder);
    const QString archive = service().offload(session, volume.path(), record);

    EXPECT_EQ(progress.count(QStringLiteral("Freeing local space…")), 3);
    for (const QString &media : mediaPaths)
        EXPECT_FALSE(QFileInfo::exists(session.folder + QLatin1Char('/') + media)) << qPrintable(media);
    EXPECT_TRUE(QFileInfo::exists(session.folder + QStringLiteral("/sop.md")));
    EXPECT_TRUE(QFileInfo::exists(session.folder + QStringLiteral("/meta.json")));
    const QByteArray receiptBytes
        = *RecordFile::read(session.folder + QStringLiteral("/.tandrel-archive.json"));
    const RecordingArchiveReceipt receipt = RecordingArchiveReceipt::decode(receiptBytes);
    EXPECT_TRUE(receipt.finished);
    EXPECT_EQ(receipt.archivePath, archive);
    EXPECT_EQ(receipt.manifestSHA256, sha256sum(archive + QStringLiteral("/tandrel-archive.json")));
    QStringList removed;
    for (const RecordingArchiveEntry &entry : receipt.media)
        removed.append(entry.path);
    EXPECT_EQ(removed, mediaPaths);

    // Offloading again is refused before anything is created.
    const QStringList archives = entriesBelow(volume.path());
    EXPECT_THROW(service().offload(session, volume.path(), record), RecordingArchiveError);
    EXPECT_EQ(entriesBelow(volume.path()), archives);

    progress.clear();
    service().restore(session, std::nullopt, record);
    EXPECT_EQ(progress,
        (QStringList { QStringLiteral("Verifying archive…"), QStringLiteral("Restoring file 1 of 3…"),
            QStringLiteral("Restoring file 2 of 3…"), QStringLiteral("Restoring file 3 of 3…") }));
    EXPECT_EQ(folderDigests(session.folder), before);
    for (const QString &entry : entriesBelow(session.folder))
        EXPECT_FALSE(entry.startsWith(QStringLiteral(".tandrel-restore-")));
}

// U+FEFF is a character of a name, not a byte order mark to drop: dropped, the
// archive would list (and copy, verify, remove) a file of another name.
TEST_F(ArchiveOperations, ANameThatBeginsWithU_FEFFKeepsIt)
{
    const Session session = makeRecording(QStringLiteral("20250101-101010-fefe"), QStringLiteral("Marks"));
    const QString mark(QChar(0xFEFF));
    writeFile(session.folder + QStringLiteral("/notes.md"), "plain notes");
    writeFile(session.folder + QLatin1Char('/') + mark + QStringLiteral("notes.md"), "marked notes");
    writeFile(
        session.folder + QStringLiteral("/video/") + mark + QStringLiteral("clip.mov"), randomBytes(4096, 7));
    const QMap<QString, QString> before = folderDigests(session.folder);

    const QString exported = service().exportRecording(session, volume.path(), false, record);
    QMap<QString, QString> copied = folderDigests(exported);
    copied.remove(QStringLiteral("tandrel-archive.json"));
    EXPECT_EQ(copied, before);

    service().offload(session, volume.path(), record);
    EXPECT_FALSE(
        QFileInfo::exists(session.folder + QStringLiteral("/video/") + mark + QStringLiteral("clip.mov")));
    service().restore(session, std::nullopt, record);
    EXPECT_EQ(folderDigests(session.folder), before);
}

TEST_F(ArchiveOperations, AnInterruptedOffloadIsRestoredFromWhatIsMissing)
{
    const Session session = makeRecording(QStringLiteral("20250101-101010-abab"));
    const QMap<QString, QString> before = folderDigests(session.folder);
    const QString archive = service().offload(session, volume.path(), record);
    // As if the offload stopped after removing two of the three media files.
    QFile::copy(archive + QStringLiteral("/voice/note-001.caf"),
        session.folder + QStringLiteral("/voice/note-001.caf"));
    RecordingArchiveReceipt receipt = *RecordingArchiveReceipt::read(session.folder);
    receipt.finished = false;
    RecordingArchiveService::writeDurably(
        receipt.encode(), session.folder + QStringLiteral("/.tandrel-archive.json"));

    progress.clear();
    service().restore(session, std::nullopt, record);
    EXPECT_EQ(progress.filter(QStringLiteral("Restoring file")),
        (QStringList { QStringLiteral("Restoring file 1 of 2…"), QStringLiteral("Restoring file 2 of 2…") }));
    EXPECT_EQ(folderDigests(session.folder), before);
}

TEST_F(ArchiveOperations, RestoreRefusesAnAlteredArchiveOrAnotherOne)
{
    const Session session = makeRecording(QStringLiteral("20250101-101010-acac"));
    const QString archive = service().offload(session, volume.path(), record);
    const QMap<QString, QString> offloaded = folderDigests(session.folder);

    // One byte of an archived document changed: verification names it, nothing is copied.
    QFile document(archive + QStringLiteral("/sop.md"));
    ASSERT_TRUE(document.open(QIODevice::ReadWrite));
    document.write("X");
    document.close();
    try {
        service().restore(session, std::nullopt, record);
        ADD_FAILURE();
    } catch (const RecordingArchiveError &error) {
        EXPECT_EQ(error.description(),
            QStringLiteral("Verification failed for sop.md. No further files were removed or replaced."));
    }
    EXPECT_EQ(folderDigests(session.folder), offloaded);

    // Another export of the same recording is not the verified archive.
    const QString other = service().exportRecording(session, volume.path(), true, record);
    try {
        service().restore(session, other, record);
        ADD_FAILURE();
    } catch (const RecordingArchiveError &error) {
        EXPECT_EQ(error.description(),
            QStringLiteral(
                "This archive does not match the verified recording. Choose the original archive folder."));
    }
    EXPECT_EQ(folderDigests(session.folder), offloaded);

    // No receipt at all: the file system's error.
    const Session local = makeRecording(QStringLiteral("20250101-101010-adad"));
    EXPECT_THROW(service().restore(local, std::nullopt, record), FileError);
}

TEST_F(ArchiveOperations, TheDestinationFillingMidCopyLeavesNothingBehind)
{
    ScratchVolume small(6 * 1024 * 1024);
    ASSERT_TRUE(small.isMounted());
    const Session session
        = makeRecording(QStringLiteral("20250101-101010-aeae"), std::nullopt, 4 * 1024 * 1024);
    const QMap<QString, QString> before = folderDigests(session.folder);
    bool filled = false;
    const RecordingArchiveService::Progress fillAfterFirstCopy = [&](const QString &text) {
        // The space test passed; now another program takes the room.
        if (!filled && text.startsWith(QStringLiteral("Copying file 2"))) {
            filled = true;
            QFile filler(small.path() + QStringLiteral("/filler"));
            filler.open(QIODevice::WriteOnly);
            const QByteArray block(1024 * 1024, 'f');
            while (filler.write(block) > 0 && filler.flush()) { }
        }
    };
    EXPECT_THROW(service().offload(session, small.path(), fillAfterFirstCopy), DriveFullError);
    EXPECT_TRUE(filled);
    EXPECT_EQ(entriesBelow(small.path()), QStringList { QStringLiteral("filler") });
    EXPECT_EQ(folderDigests(session.folder), before);
}

TEST_F(ArchiveOperations, CancellingAtAnyStepOfAnOffloadLeavesTheRecordingAsItWas)
{
    const Session session
        = makeRecording(QStringLiteral("20250101-101010-afaf"), std::nullopt, 2 * 1024 * 1024 + 3);
    const QMap<QString, QString> before = folderDigests(session.folder);
    // Count the checkpoints of a whole offload once, then stop at each of them.
    int total = 0;
    {
        TempLibrary probeLibrary;
        const Session probe = makeRecording(session.id, std::nullopt, 2 * 1024 * 1024 + 3);
        RecordingArchiveService counting;
        counting.checkpoint = [&total] { ++total; };
        counting.offload(probe, volume.path(), record);
    }
    for (const QString &entry : entriesBelow(volume.path()))
        QDir(volume.path() + QLatin1Char('/') + entry).removeRecursively();
    ASSERT_GT(total, 20);

    for (int stopAt = 1; stopAt <= total; stopAt += std::max(1, total / 25)) {
        int calls = 0;
        RecordingArchiveService stopping;
        stopping.checkpoint = [&calls, stopAt] {
            if (++calls == stopAt)
                throw TransferCancelled();
        };
        EXPECT_THROW(stopping.offload(session, volume.path(), record), TransferCancelled) << stopAt;
        EXPECT_EQ(folderDigests(session.folder), before) << "stopped at checkpoint " << stopAt;
        for (const QString &entry : entriesBelow(volume.path())) {
            EXPECT_FALSE(entry.startsWith(QStringLiteral(".tandrel-transfer-"))) << stopAt;
            QDir(volume.path() + QLatin1Char('/') + entry).removeRecursively();
        }
    }
}

TEST_F(ArchiveOperations, CancellingARestoreWhileMovingKeepsWhatWasPlaced)
{
    const Session session = makeRecording(QStringLiteral("20250101-101010-baba"));
    const QMap<QString, QString> before = folderDigests(session.folder);
    service().offload(session, volume.path(), record);

    const QString receiptPath = session.folder + QStringLiteral("/.tandrel-archive.json");

    // Stop before the second move: the first file is placed by then.
    RecordingArchiveService stopping;
    int movesSeen = 0;
    stopping.checkpoint = [&] {
        const bool inMoves = QFileInfo::exists(session.folder + QStringLiteral("/narration/narration.caf"));
        if (inMoves && ++movesSeen == 1)
            throw TransferCancelled();
    };
    EXPECT_THROW(stopping.restore(session, std::nullopt, record), TransferCancelled);
    EXPECT_TRUE(QFileInfo::exists(session.folder + QStringLiteral("/narration/narration.caf")));
    EXPECT_TRUE(QFileInfo::exists(receiptPath));
    for (const QString &entry : entriesBelow(session.folder))
        EXPECT_FALSE(entry.startsWith(QStringLiteral(".tandrel-restore-")));

    service().restore(session, std::nullopt, record);
    EXPECT_EQ(folderDigests(session.folder), before);
}

TEST_F(ArchiveOperations, OffloadIsRefusedOnTheLibrarysOwnDisk)
{
    const Session session = makeRecording(QStringLiteral("20250101-101010-bcbc"));
    QTemporaryDir local;
    try {
        service().offload(session, local.path(), record);
        ADD_FAILURE();
    } catch (const RecordingArchiveError &error) {
        EXPECT_EQ(error.description(),
            QStringLiteral("To free space, choose an external or network drive. For a "
                           "local or cloud-sync folder, use Export a Copy instead."));
    }
    EXPECT_TRUE(entriesBelow(local.path()).isEmpty());
    EXPECT_NO_THROW(RecordingArchiveService::requireExternalDestination(library.root(), volume.path()));
}

TEST_F(ArchiveOperations, AnOffloadThatWouldFreeNothingIsRefusedBeforeAnythingIsWritten)
{
    // Recordings whose files hold no recording media, each in its own way.
    const struct
    {
        const char *id;
        QStringList files;
    } cases[] = {
        { "20250101-101010-caca", { QStringLiteral("exports/demo.mp4") } },
        { "20250101-101010-cbcb", { QStringLiteral("walkthrough.mov"), QStringLiteral("clip.MP4") } },
        { "20250101-101010-cccd",
            { QStringLiteral("video/notes.txt"), QStringLiteral("voice/transcript.json") } },
        { "20250101-101010-cdcd", { QStringLiteral("screenshots/video/walkthrough.mov") } },
    };
    for (const auto &c : cases) {
        const Session session = makeRecording(QString::fromLatin1(c.id), std::nullopt, 0, false);
        for (const QString &file : c.files)
            writeFile(session.folder + QLatin1Char('/') + file, randomBytes(2000, 5));
        const QMap<QString, QString> before = folderDigests(session.folder);
        progress.clear();
        try {
            service().offload(session, volume.path(), record);
            ADD_FAILURE() << c.id;
        } catch (const RecordingArchiveError &error) {
            EXPECT_EQ(
                error.description(), QStringLiteral("This recording has no recording media to offload."));
        }
        EXPECT_TRUE(entriesBelow(volume.path()).isEmpty()) << c.id << ": nothing written";
        EXPECT_TRUE(progress.isEmpty()) << c.id << ": refused before copying";
        EXPECT_EQ(folderDigests(session.folder), before) << c.id;
    }

    // A media folder behind a link is refused for the link, not as empty.
    const Session linked = makeRecording(QStringLiteral("20250101-101010-cece"), std::nullopt, 0, false);
    QTemporaryDir elsewhere;
    writeFile(elsewhere.path() + QStringLiteral("/walkthrough.mov"), randomBytes(2000, 6));
    QDir(linked.folder).rmdir(QStringLiteral("video"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), linked.folder + QStringLiteral("/video")));
    try {
        service().offload(linked, volume.path(), record);
        ADD_FAILURE();
    } catch (const RecordingArchiveError &error) {
        EXPECT_TRUE(
            error.description().startsWith(QStringLiteral("The recording contains a symbolic link: video.")))
            << qPrintable(error.description());
    }
    EXPECT_TRUE(entriesBelow(volume.path()).isEmpty());
}

// A drive that fills up is named, with the room the transfer lacks; never a path
// of the copy that was removed (nor of an archive that never came to be).
TEST_F(ArchiveOperations, AFullDriveIsNamedWithTheRoomTheTransferLacks)
{
    const struct
    {
        const char *id;
        bool offload;
        // Fill at this progress text; empty: the drive is full from the start.
        const char *fillAt;
    } cases[] = {
        { "20250101-101010-dada", false, "Copying file 1 " },
        { "20250101-101010-dadb", false, "" },
        { "20250101-101010-dadc", true, "Copying file 2 " },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        ScratchVolume small(6 * 1024 * 1024);
        ASSERT_TRUE(small.isMounted());
        const Session session
            = makeRecording(QString::fromLatin1(c.id), QStringLiteral("Demo"), 4 * 1024 * 1024);
        const QMap<QString, QString> before = folderDigests(session.folder);
        // The room the transfer takes: its archive where there is room.
        const QString probe = service().exportRecording(session, volume.path(), false, record);
        const qint64 needed = occupiedBytes(probe);
        QDir(probe).removeRecursively();

        const QString filler = small.path() + QStringLiteral("/filler");
        if (!*c.fillAt)
            fillDrive(filler);
        const RecordingArchiveService::Progress fillOnce = [&](const QString &text) {
            if (*c.fillAt && text.startsWith(QLatin1String(c.fillAt)) && !QFileInfo::exists(filler))
                fillDrive(filler, 256 * 1024);
        };
        try {
            if (c.offload)
                service().offload(session, small.path(), fillOnce);
            else
                service().exportRecording(session, small.path(), false, fillOnce);
            ADD_FAILURE() << "the transfer did not stop";
        } catch (const TandrelError &error) {
            const qint64 lacking = needed - QStorageInfo(small.path()).bytesAvailable();
            ASSERT_GT(lacking, 0);
            EXPECT_EQ(error.description().toStdString(),
                QStringLiteral("The drive at %1 is full. This %2 needs %3 more free space there.")
                    .arg(small.path(), c.offload ? QStringLiteral("offload") : QStringLiteral("export"),
                        ByteCountText::format(lacking))
                    .toStdString());
            EXPECT_EQ(entriesBelow(small.path()), QStringList { QStringLiteral("filler") });
            EXPECT_EQ(folderDigests(session.folder), before);

            // Freeing that much is enough.
            ASSERT_TRUE(QFile::resize(filler, QFileInfo(filler).size() - lacking));
            if (c.offload)
                EXPECT_NO_THROW(service().offload(session, small.path(), record));
            else
                EXPECT_NO_THROW(service().exportRecording(session, small.path(), false, record));
        }
    }
}

TEST_F(ArchiveOperations, ARestoreOntoAFullDriveNamesItAndKeepsTheRecordingOffloaded)
{
    ScratchVolume libraryDrive(8 * 1024 * 1024);
    ASSERT_TRUE(libraryDrive.isMounted());
    TandrelStorage::setOverrideRoot(libraryDrive.path() + QStringLiteral("/Tandrel"));
    const auto back = qScopeGuard([this] { TandrelStorage::setOverrideRoot(library.root()); });
    const Session session
        = makeRecording(QStringLiteral("20250101-101010-dbdb"), QStringLiteral("Demo"), 4 * 1024 * 1024);
    const QMap<QString, QString> before = folderDigests(session.folder);
    const QString archive = service().offload(session, volume.path(), record);
    qint64 needed = 0;
    for (const QString &media : mediaPaths)
        needed += occupiedBytes(archive + QLatin1Char('/') + media);
    const QMap<QString, QString> offloaded = folderDigests(session.folder);

    const QString filler = libraryDrive.path() + QStringLiteral("/filler");
    fillDrive(filler, 1024 * 1024);
    try {
        service().restore(session, std::nullopt, record);
        ADD_FAILURE() << "the restore did not stop";
    } catch (const TandrelError &error) {
        const qint64 lacking = needed - QStorageInfo(libraryDrive.path()).bytesAvailable();
        ASSERT_GT(lacking, 0);
        EXPECT_EQ(error.description().toStdString(),
            QStringLiteral("The drive at %1 is full. This restore needs %2 more free space there.")
                .arg(libraryDrive.path(), ByteCountText::format(lacking))
                .toStdString());
        EXPECT_EQ(folderDigests(session.folder), offloaded);
        for (const QString &entry : entriesBelow(session.folder))
            EXPECT_FALSE(entry.startsWith(QStringLiteral(".tandrel-restore-")));

        ASSERT_TRUE(QFile::resize(filler, QFileInfo(filler).size() - lacking));
        service().restore(session, std::nullopt, record);
        EXPECT_EQ(folderDigests(session.folder), before);
    }
}

TEST_F(ArchiveOperations, ALinkIsReportedOnTheSideThatHoldsIt)
{
    const Session session = makeRecording(QStringLiteral("20250101-101010-eaea"));
    const QString archive = service().offload(session, volume.path(), record);
    const struct
    {
        QString linkedFolder;
        QString message;
    } cases[] = {
        { session.folder + QStringLiteral("/video"),
            QStringLiteral("The recording contains a symbolic link: video. Move the linked files into the "
                           "recording folder and try again.") },
        { archive + QStringLiteral("/video"), QStringLiteral("An archive path contains a symbolic link.") },
    };
    for (const auto &c : cases) {
        // The folder moved aside and a link put in its place.
        const QString moved = c.linkedFolder + QStringLiteral("-moved");
        ASSERT_TRUE(QDir().rename(c.linkedFolder, moved));
        ASSERT_TRUE(QFile::link(moved, c.linkedFolder));
        try {
            service().restore(session, std::nullopt, record);
            ADD_FAILURE() << qPrintable(c.message);
        } catch (const RecordingArchiveError &error) {
            EXPECT_EQ(error.description(), c.message);
        }
        EXPECT_TRUE(RecordingArchiveNames::hasReceipt(session.folder));
        ASSERT_TRUE(QFile::remove(c.linkedFolder));
        ASSERT_TRUE(QDir().rename(moved, c.linkedFolder));
    }
    service().restore(session, std::nullopt, record);
    EXPECT_FALSE(RecordingArchiveNames::hasReceipt(session.folder));
}
