#include "Session/RecordFile.h"

#include "Session/LibraryPrivacy.h"
#include "Session/TandrelError.h"
#include "Session/TandrelJson.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace RecordFile {

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    // QSaveFile would write through a link to wherever it points.
    LibraryPrivacy::requireSafeWriteTarget(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(path, file.errorString());
    // The temporary file takes the umask (or the replaced file's mode).
    if (LibraryPrivacy::isInsideLibrary(path) && !file.setPermissions(LibraryPrivacy::privateFile)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError(path, reason);
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError(path, reason);
    }
    if (!file.commit())
        throw FileError(path, file.errorString());
}

void writeJson(const QString &path, const QJsonValue &value)
{
    writeAtomically(path, TandrelJson::encodePretty(value));
}

void writeText(const QString &path, const QString &text)
{
    writeAtomically(path, text.toUtf8());
}

std::optional<QByteArray> read(const QString &path)
{
    // Only regular files: opening a FIFO would block the caller indefinitely.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void makeFolder(const QString &path)
{
    LibraryPrivacy::makeFolder(path);
}

} // namespace RecordFile
