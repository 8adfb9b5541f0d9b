// Slugs, front matter and the content and package hashes of the skill vault.
#include "Core/CancelToken.h"
#include "Core/Sha256.h"
#include "Core/TandrelError.h"
#include "Library/SkillFrontMatter.h"
#include "Library/SkillPackageWalk.h"
#include "Library/SkillStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace SkillStore {
namespace {

// Feeds a regular file to the hasher in chunks; never opens FIFOs or devices.
// A file of many gigabytes takes seconds: quitting may cancel it between chunks.
void hashFile(Sha256 &hasher, const QString &path, const CancelToken &cancel)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FileError(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct FdCloser
    {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer { fd };
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
        throw FileError(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        throw FileError(path, QStringLiteral("not a regular file"));
    char buffer[64 * 1024];
    for (;;) {
        cancel.throwIfCancelled();
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0)
            return;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(path, QString::fromLocal8Bit(std::strerror(errno)));
        }
        hasher.update(buffer, static_cast<size_t>(count));
    }
}

} // namespace

QString sanitize(const QString &name)
{
    const QString lower = name.toLower();
    QString result;
    result.reserve(lower.size());
    bool lastWasDash = false;
    for (const char32_t scalar : lower.toUcs4()) {
        const bool allowed = (scalar >= U'a' && scalar <= U'z') || (scalar >= U'0' && scalar <= U'9')
            || scalar == U'-' || scalar == U'_';
        if (allowed) {
            result += QChar(static_cast<char16_t>(scalar));
            lastWasDash = scalar == U'-';
        } else {
            if (!lastWasDash)
                result += QLatin1Char('-');
            lastWasDash = true;
        }
    }
    qsizetype start = 0;
    qsizetype end = result.size();
    while (start < end && result.at(start) == QLatin1Char('-'))
        ++start;
    while (end > start && result.at(end - 1) == QLatin1Char('-'))
        --end;
    return result.mid(start, end - start);
}

QString uniqueSlug(const QString &base, const QSet<QString> &existing)
{
    if (!existing.contains(base))
        return base;
    for (qint64 n = 2;; ++n) {
        const QString candidate = base + QLatin1Char('-') + QString::number(n);
        if (!existing.contains(candidate))
            return candidate;
    }
}

std::optional<QString> frontmatterValue(const QString &key, const QString &text)
{
    const QString value = SkillFrontMatter::read(text).value(key).value_or(QString()).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

QString contentHash(const QString &text)
{
    Sha256 hasher;
    hasher.update(text.toUtf8());
    return QStringLiteral("sha256:") + hasher.finishHex();
}

QString packageHash(const QString &folder)
{
    struct Entry
    {
        QList<uint> sortKey;
        SkillPackageWalk::Item item;
    };
    QList<Entry> entries;
    for (SkillPackageWalk::Item &item : SkillPackageWalk::walk(folder)) {
        const QString normalized = item.relativePath.normalized(QString::NormalizationForm_C);
        entries.append(Entry { normalized.toUcs4(), std::move(item) });
    }
    std::stable_sort(
        entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.sortKey < b.sortKey; });

    const CancelToken cancel = CancelToken::current();
    Sha256 hasher;
    for (const Entry &entry : entries) {
        hasher.update(entry.item.relativePath.toUtf8());
        const bool isDirectory = entry.item.kind == SkillPackageWalk::ItemKind::directory;
        const char kindByte = isDirectory ? '\x01' : '\x00';
        hasher.update(&kindByte, 1);
        if (entry.item.kind == SkillPackageWalk::ItemKind::danglingLink)
            throw FileError(entry.item.location, QStringLiteral("No such file or directory"));
        if (!isDirectory)
            hashFile(hasher, entry.item.location, cancel);
    }
    return QStringLiteral("sha256:") + hasher.finishHex();
}

bool containsNestedSkill(const QString &folder)
{
    const QString topFile = QDir::cleanPath(QDir(folder).absoluteFilePath(QStringLiteral("SKILL.md")));
    QList<QString> pending { QDir(folder).absolutePath() };
    while (!pending.isEmpty()) {
        const QString directory = pending.takeLast();
        const QFileInfoList entries = QDir(directory).entryInfoList(
            QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo &info : entries) {
            const QString name = info.fileName();
            if (name == QLatin1String("node_modules") || name == QLatin1String(".git"))
                continue;
            if (name == QLatin1String("SKILL.md") && QDir::cleanPath(info.absoluteFilePath()) != topFile)
                return true;
            if (info.isDir() && !info.isSymLink())
                pending.append(info.absoluteFilePath());
        }
    }
    return false;
}

} // namespace SkillStore
