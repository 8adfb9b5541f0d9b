#include "Core/RecordFile.h"
#include "Core/RecordFilePair.h"

#include "Core/LibraryPrivacy.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Core/TandrelLog.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RecordFile {
namespace {

QString tooLargeReason(qint64 limitBytes)
{
    return QStringLiteral("larger than %1 MiB, too large to read").arg(limitBytes / (1024 * 1024));
}

// Either the bytes or why they were not read.
struct Outcome
{
    std::optional<QByteArray> bytes;
    QString failure;
    bool tooLarge = false;
};

Outcome readBounded(const QString &path, qint64 limitBytes)
{
    // Only regular files: opening a FIFO would block the caller indefinitely.
    // The open itself never waits, and the kind is that of the file opened,
    // not of whatever the name held a moment before.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO || error == EWOULDBLOCK)
            return { std::nullopt, QStringLiteral("not a regular file") };
        return { std::nullopt, QString::fromLocal8Bit(std::strerror(error)) };
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return { std::nullopt, QStringLiteral("not a regular file") };
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return { std::nullopt, file.errorString() };
    }
    if (file.size() > limitBytes)
        return { std::nullopt, tooLargeReason(limitBytes), true };
    // One byte past the limit tells a file that grew since it was opened. The
    // buffer starts at the file's size: reserving the whole limit for every
    // small record costs more than the read.
    QByteArray bytes = file.read(std::min(file.size(), limitBytes) + 1);
    while (file.error() == QFileDevice::NoError && bytes.size() <= limitBytes && !file.atEnd()) {
        const QByteArray more = file.read(std::min<qint64>(1 << 20, limitBytes + 1 - bytes.size()));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (file.error() != QFileDevice::NoError)
        return { std::nullopt, file.errorString() };
    if (bytes.size() > limitBytes)
        return { std::nullopt, tooLargeReason(limitBytes), true };
    return { std::move(bytes), QString() };
}

// Some file systems (FAT, some network mounts) accept a mode and keep another.
void requireMode(const QString &path, mode_t mode)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        throw FileError(path, QString::fromLocal8Bit(std::strerror(errno)));
    const mode_t found = info.st_mode & 07777;
    if (!S_ISREG(info.st_mode) || found != mode)
        throw FileError(path,
            QStringLiteral("written with mode %1 but has mode %2")
                .arg(QString::number(mode, 8).rightJustified(4, QLatin1Char('0')),
                    QString::number(found, 8).rightJustified(4, QLatin1Char('0'))));
}

} // namespace

namespace {

// A new file written whole beside its target, not yet in place.
struct StagedFile
{
    QString path;
    QByteArray target;
    QByteArray temporary;
};

// Writes `bytes` to a temporary file in the target's folder, every write, flush
// and sync checked; raises FileError (and leaves nothing behind) on any failure.
StagedFile stage(const QString &path, const QByteArray &bytes, std::optional<mode_t> mode)
{
    // A link is never written through inside the library; outside it the file
    // it points at is replaced, as an editor would.
    LibraryPrivacy::requireSafeWriteTarget(path);
    QString target = path;
    if (const QFileInfo info(path); info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    // QSaveFile is not enough: Qt 6.4's commit() renames after a flush that failed.
    const QFileInfo targetInfo(target);
    QByteArray temporaryName;
    // A mode asked for is set exactly; otherwise the private mode stays
    // inside the library, and elsewhere the file keeps the replaced file's mode,
    // or a new one takes the umask.
    mode_t fileMode = mode ? *mode : S_IRUSR | S_IWUSR;
    if (!mode && !LibraryPrivacy::isInsideLibrary(path)) {
        struct stat existing
        {
        };
        if (::stat(QFile::encodeName(target).constData(), &existing) == 0) {
            fileMode = existing.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            fileMode = 0666 & ~mask;
        }
    }
    // Created with its mode, not only chmod-ed to it: some file systems keep
    // the mode a file is created with and ignore a later change.
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        const QByteArray suffix
            = QByteArray::number(QRandomGenerator::system()->generate(), 36).rightJustified(7, '0');
        temporaryName = QFile::encodeName(targetInfo.absolutePath() + QStringLiteral("/.")
                            + targetInfo.fileName() + QStringLiteral(".tandrel-"))
            + suffix;
        fd = ::open(
            temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, fileMode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw FileError(path, QString::fromLocal8Bit(std::strerror(errno)));
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporaryName.constData());
        throw FileError(path, QString::fromLocal8Bit(std::strerror(error)));
    };
    if (::fchmod(fd, fileMode) != 0)
        fail(errno);
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (written == 0)
            fail(ENOSPC);
        data += written;
        left -= written;
    }
    if (::fsync(fd) != 0 && errno != EINVAL)
        fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporaryName.constData());
        throw FileError(path, QString::fromLocal8Bit(std::strerror(error)));
    }
    return { path, QFile::encodeName(target), temporaryName };
}

// Puts a staged file in place; on failure it is removed and FileError raised.
void commit(const StagedFile &staged)
{
    if (::rename(staged.temporary.constData(), staged.target.constData()) != 0) {
        const int error = errno;
        ::unlink(staged.temporary.constData());
        throw FileError(staged.path, QString::fromLocal8Bit(std::strerror(error)));
    }
}

void discard(const StagedFile &staged)
{
    ::unlink(staged.temporary.constData());
}

} // namespace

void writeAtomically(const QString &path, const QByteArray &bytes, std::optional<mode_t> mode)
{
    // Every step is checked before the rename: a short write, a failed flush
    // (a full disk) or a failed sync leaves the old file exactly as it was.
    commit(stage(path, bytes, mode));
    if (mode)
        requireMode(path, *mode);
}

void writePairAtomically(
    const QString &firstPath, const QByteArray &first, const QString &secondPath, const QByteArray &second)
{
    const StagedFile stagedFirst = stage(firstPath, first, std::nullopt);
    std::optional<StagedFile> stagedSecond;
    try {
        stagedSecond = stage(secondPath, second, std::nullopt);
    } catch (const FileError &) {
        discard(stagedFirst);
        throw;
    }
    // The first file as it was, kept under a second name until both are in place.
    QByteArray kept;
    if (::access(stagedFirst.target.constData(), F_OK) == 0) {
        const QFileInfo target(QFile::decodeName(stagedFirst.target));
        kept = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()
            + QStringLiteral(".tandrel-kept"));
        ::unlink(kept.constData());
        if (::link(stagedFirst.target.constData(), kept.constData()) != 0) {
            const int error = errno;
            discard(stagedFirst);
            discard(*stagedSecond);
            throw FileError(firstPath, QString::fromLocal8Bit(std::strerror(error)));
        }
    }
    try {
        commit(stagedFirst);
    } catch (const FileError &) {
        discard(*stagedSecond);
        if (!kept.isEmpty())
            ::unlink(kept.constData());
        throw;
    }
    try {
        commit(*stagedSecond);
    } catch (const FileError &) {
        // Neither: the first goes back to what it was (or away, if it was new).
        const bool restored = kept.isEmpty()
            ? ::unlink(stagedFirst.target.constData()) == 0
            : ::rename(kept.constData(), stagedFirst.target.constData()) == 0;
        if (!restored)
            TandrelLog::line(QStringLiteral("could not put back %1 after %2 could not be written: %3")
                                 .arg(firstPath, secondPath, QString::fromLocal8Bit(std::strerror(errno))));
        throw;
    }
    if (!kept.isEmpty())
        ::unlink(kept.constData());
}

void writeJson(const QString &path, const QJsonValue &value)
{
    writeAtomically(path, TandrelJson::encodePretty(value));
}

void writeText(const QString &path, const QString &text)
{
    writeAtomically(path, text.toUtf8());
}

QByteArray readChecked(const QString &path, qint64 limitBytes)
{
    Outcome outcome = readBounded(path, limitBytes);
    if (!outcome.bytes)
        throw FileError(path, outcome.failure);
    return std::move(*outcome.bytes);
}

std::optional<QByteArray> read(const QString &path, qint64 limitBytes)
{
    Outcome outcome = readBounded(path, limitBytes);
    if (outcome.tooLarge)
        TandrelLog::line(QStringLiteral("refused to read %1: %2").arg(path, outcome.failure));
    return std::move(outcome.bytes);
}

std::optional<QString> readUtf8(const QString &path, bool *notUtf8, qint64 limitBytes)
{
    const auto bytes = read(path, limitBytes);
    if (!bytes)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(*bytes);
    if (utf8.hasError()) {
        if (notUtf8)
            *notUtf8 = true;
        return std::nullopt;
    }
    return text;
}

void makeFolder(const QString &path)
{
    LibraryPrivacy::makeFolder(path);
}

} // namespace RecordFile
