// The archive service's path and media rules: pure, or reading only the
// file system's names, so that the archive readers' fuzzer can link them alone.
#include "Storage/RecordingArchiveService.h"

#include "Storage/RecordingArchiveError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

namespace {

// The path with links resolved as far as it exists; the rest appended.
QString resolveExisting(const QString &path)
{
    QString head = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList tail;
    for (;;) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty())
            return tail.isEmpty()
                ? canonical
                : QDir::cleanPath(canonical + QLatin1Char('/') + tail.join(QLatin1Char('/')));
        if (head == QStringLiteral("/"))
            return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        tail.prepend(QFileInfo(head).fileName());
        head = QFileInfo(head).path();
    }
}

} // namespace

bool RecordingArchiveService::isMedia(const QString &relativePath)
{
    const QStringList pieces = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString first = pieces.isEmpty() ? QString() : pieces.first();
    static const QStringList mediaFolders { QStringLiteral("video"), QStringLiteral("voice"),
        QStringLiteral("narration") };
    if (!mediaFolders.contains(first))
        return false;
    const QString last = pieces.isEmpty() ? QString() : pieces.last();
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : last.mid(dot + 1).toLower();
    static const QStringList mediaExtensions { QStringLiteral("mov"), QStringLiteral("mp4"),
        QStringLiteral("m4v"), QStringLiteral("caf"), QStringLiteral("m4a"), QStringLiteral("wav"),
        QStringLiteral("aiff"), QStringLiteral("mp3") };
    return mediaExtensions.contains(extension);
}

bool RecordingArchiveService::isInside(const QString &candidate, const QString &folder)
{
    const QString path = QDir::cleanPath(candidate);
    const QString base = QDir::cleanPath(folder);
    return path == base || path.startsWith(base + QLatin1Char('/'));
}

QString RecordingArchiveService::safeURL(const QString &relativePath, const QString &root, Root kind)
{
    const QStringList pieces = relativePath.split(QLatin1Char('/'));
    for (const QString &piece : pieces) {
        if (piece.isEmpty() || piece == QStringLiteral(".") || piece == QStringLiteral("..")
            || piece.contains(QLatin1Char('\\')) || piece.contains(QChar(0)))
            throw RecordingArchiveError::invalid(QStringLiteral("An archive contains an unsafe file path."));
    }
    QString built = root;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        built += QLatin1Char('/') + pieces.at(i);
        struct stat status
        {
        };
        if (::lstat(QFile::encodeName(built).constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            continue;
        if (kind == Root::archive)
            throw RecordingArchiveError::invalid(QStringLiteral("An archive path contains a symbolic link."));
        throw RecordingArchiveError::invalid(QStringLiteral("The recording contains a symbolic link: ")
            + pieces.mid(0, i + 1).join(QLatin1Char('/'))
            + QStringLiteral(". Move the linked files into the recording folder and try again."));
    }
    if (!isInside(resolveExisting(built), resolveExisting(root)))
        throw RecordingArchiveError::invalid(kind == Root::archive
                ? QStringLiteral("An archive path leaves its folder.")
                : QStringLiteral("A recording path leaves its folder."));
    return built;
}

void RecordingArchiveService::requireSupported(const RecordingArchiveManifest &manifest)
{
    QSet<QString> paths;
    for (const RecordingArchiveEntry &entry : manifest.entries)
        paths.insert(entry.path);
    if (manifest.schema != 1 || manifest.entries.isEmpty() || paths.size() != manifest.entries.size())
        throw RecordingArchiveError::invalid(
            QStringLiteral("The archive manifest is invalid or uses an unsupported format."));
}
