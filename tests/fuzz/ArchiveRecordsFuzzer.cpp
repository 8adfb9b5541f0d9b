// libFuzzer target: an archive's manifest and an offload receipt as they may
// lie on a drive anyone could have written. Each input is read as both; what
// reads must write back to the same record, and every path a reader accepts
// must stay inside its folder (resolved in a temp folder holding a link out).
#include "Storage/RecordingArchiveError.h"
#include "Storage/RecordingArchiveManifest.h"
#include "Storage/RecordingArchiveReceipt.h"
#include "Storage/RecordingArchiveService.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

struct Folders
{
    QTemporaryDir temp;
    QString root;
    Folders()
    {
        root = temp.path() + QStringLiteral("/archive");
        QDir().mkpath(root + QStringLiteral("/video"));
        QDir().mkpath(temp.path() + QStringLiteral("/outside"));
        QFile::link(temp.path() + QStringLiteral("/outside"), root + QStringLiteral("/link"));
    }
};

void checkPaths(const RecordingArchiveEntries &entries, const QString &root)
{
    for (const RecordingArchiveEntry &entry : entries) {
        RecordingArchiveService::isMedia(entry.path);
        for (const RecordingArchiveService::Root kind :
            { RecordingArchiveService::Root::archive, RecordingArchiveService::Root::recording }) {
            QString resolved;
            try {
                resolved = RecordingArchiveService::safeURL(entry.path, root, kind);
            } catch (const RecordingArchiveError &) {
                continue;
            }
            if (!RecordingArchiveService::isInside(QDir::cleanPath(resolved), root)
                || QDir::cleanPath(resolved) == root)
                __builtin_trap(); // an accepted path left its folder
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Folders folders;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    try {
        const RecordingArchiveManifest manifest = RecordingArchiveManifest::decode(bytes);
        const RecordingArchiveManifest again = RecordingArchiveManifest::decode(manifest.encode());
        if (again.entries != manifest.entries || again.sessionID != manifest.sessionID
            || again.schema != manifest.schema || again.complete != manifest.complete
            || again.createdAt != manifest.createdAt)
            __builtin_trap(); // a manifest that does not read back as written
        try {
            RecordingArchiveService::requireSupported(manifest);
        } catch (const RecordingArchiveError &) {
        }
        checkPaths(manifest.entries, folders.root);
    } catch (const TandrelError &) {
    }

    try {
        const RecordingArchiveReceipt receipt = RecordingArchiveReceipt::decode(bytes);
        const RecordingArchiveReceipt again = RecordingArchiveReceipt::decode(receipt.encode());
        if (again.media != receipt.media || again.archivePath != receipt.archivePath
            || again.manifestSHA256 != receipt.manifestSHA256 || again.finished != receipt.finished)
            __builtin_trap(); // a receipt that does not read back as written
        checkPaths(receipt.media, folders.root);
    } catch (const TandrelError &) {
    }
    return 0;
}
