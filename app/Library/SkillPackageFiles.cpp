// The files inside a skill package: listing, tree, and the editing operations.
#include "Core/PackageFileReader.h"
#include "Core/PathComponent.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Library/SkillPackageWalk.h"
#include "Library/SkillStore.h"
#include "Library/SkillStoreError.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SkillStore {
namespace {

bool isInsideOrAt(const QString &resolved, const QString &root)
{
    return resolved == root || resolved.startsWith(root + QLatin1Char('/'));
}

// Whether the operation acts on a link at the path itself (move, remove) or
// through it (write into the file it points to).
enum class FinalLink { actOnLink, writeThrough };

// The package path of a change, checked so that no link on the way (nor the
// item itself, when written through) leads out of the package.
QString checkedPackagePath(const QString &slug, const QString &relativePath, FinalLink finalLink)
{
    const QString normalized = normalizeRelativePath(relativePath);
    const QString folder = skillFolder(slug);
    const QString target = QDir(folder).filePath(normalized);
    const QString root = SkillPackageWalk::resolvedRoot(folder);
    if (root.isEmpty())
        return target; // no package yet: everything below it will be created fresh
    // The deepest existing ancestor, resolved, must still lie in the package.
    QString ancestor = QFileInfo(target).absolutePath();
    while (!QFileInfo(ancestor).exists() && ancestor.size() > folder.size())
        ancestor = QFileInfo(ancestor).absolutePath();
    if (!isInsideOrAt(QFileInfo(ancestor).canonicalFilePath(), root))
        throw SkillStoreError::invalidRelativePath(relativePath);
    const QFileInfo item(target);
    if (finalLink == FinalLink::writeThrough && item.isSymLink()) {
        const QString resolved = item.canonicalFilePath();
        if (!resolved.isEmpty() && !isInsideOrAt(resolved, root))
            throw SkillStoreError::invalidRelativePath(relativePath);
    }
    return target;
}

bool existsOrIsLink(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Held from the check to the refresh: the package and the index change
// together, and never over an index the refresh could not update.
std::unique_lock<std::recursive_mutex> guardedChange()
{
    auto lock = lockIndex();
    requireWritableIndex();
    return lock;
}

void refreshAfterChange(const QString &slug)
{
    refreshHashes(slug);
}

constexpr qint64 largestReadableTextFile = 1'000'000;

int compareNames(const QCollator &collator, const QString &a, const QString &b)
{
    return collator.compare(a, b);
}

} // namespace

QString normalizeRelativePath(const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('/')) || trimmed.contains(QChar(0)))
        throw SkillStoreError::invalidRelativePath(path);
    const QStringList components = trimmed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.isEmpty())
        throw SkillStoreError::invalidRelativePath(path);
    for (const QString &component : components) {
        if (component == QLatin1String(".") || component == QLatin1String("..")
            || component == QLatin1String("skill.json"))
            throw SkillStoreError::invalidRelativePath(path);
    }
    return components.join(QLatin1Char('/'));
}

QString fileURL(const QString &slug, const QString &relativePath)
{
    const QString normalized = normalizeRelativePath(relativePath);
    return QDir(skillFolder(slug)).filePath(normalized);
}

QList<SkillFileEntry> listSkillFiles(const QString &slug)
{
    QList<SkillFileEntry> entries;
    if (!PathComponent::isSafe(slug))
        return entries;
    for (const SkillPackageWalk::Item &item : SkillPackageWalk::walk(QDir(skillsRoot()).filePath(slug))) {
        SkillFileEntry entry;
        entry.name = item.name;
        entry.relativePath = item.relativePath;
        entry.url = item.location;
        entry.isDirectory = item.kind == SkillPackageWalk::ItemKind::directory;
        entry.containsSkill = entry.isDirectory
            ? existsOrIsLink(QDir(item.location).filePath(QStringLiteral("SKILL.md")))
            : item.name == QLatin1String("SKILL.md");
        entries.append(entry);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(), [&](const SkillFileEntry &a, const SkillFileEntry &b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return compareNames(collator, a.relativePath, b.relativePath) < 0;
    });
    return entries;
}

QList<SkillFileNode> buildFileTree(const QList<SkillFileEntry> &entries, const std::optional<QString> &parent)
{
    QList<SkillFileNode> nodes;
    for (const SkillFileEntry &entry : entries) {
        bool isChild = false;
        if (!parent) {
            isChild = entry.relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() == 1;
        } else {
            const QString prefix = *parent + QLatin1Char('/');
            if (entry.relativePath.startsWith(prefix)) {
                const QString rest = entry.relativePath.mid(prefix.size());
                isChild = !rest.isEmpty() && !rest.contains(QLatin1Char('/'));
            }
        }
        if (!isChild)
            continue;
        SkillFileNode node{entry, std::nullopt};
        if (entry.isDirectory) {
            auto children = buildFileTree(entries, entry.relativePath);
            if (!children.isEmpty())
                node.children = std::move(children);
        }
        nodes.append(std::move(node));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(nodes.begin(), nodes.end(), [&](const SkillFileNode &a, const SkillFileNode &b) {
        if (a.entry.isDirectory != b.entry.isDirectory)
            return a.entry.isDirectory;
        if (a.entry.containsSkill != b.entry.containsSkill)
            return a.entry.containsSkill;
        return compareNames(collator, a.entry.name, b.entry.name) < 0;
    });
    return nodes;
}

void writeTextFile(const QString &slug, const QString &relativePath, const QString &text)
{
    const auto lock = guardedChange();
    const QString target = checkedPackagePath(slug, relativePath, FinalLink::writeThrough);
    RecordFile::makeFolder(QFileInfo(target).absolutePath());
    RecordFile::writeText(target, text);
    refreshAfterChange(slug);
}

void createFile(const QString &slug, const QString &relativePath, const QString &contents)
{
    const auto lock = guardedChange();
    const QString target = checkedPackagePath(slug, relativePath, FinalLink::writeThrough);
    if (existsOrIsLink(target))
        throw SkillStoreError::invalidRelativePath(relativePath);
    RecordFile::makeFolder(QFileInfo(target).absolutePath());
    RecordFile::writeText(target, contents);
    refreshAfterChange(slug);
}

void createFolder(const QString &slug, const QString &relativePath)
{
    const auto lock = guardedChange();
    const QString target = checkedPackagePath(slug, relativePath, FinalLink::writeThrough);
    RecordFile::makeFolder(target);
    refreshAfterChange(slug);
}

void renameEntry(const QString &slug, const QString &from, const QString &to)
{
    const auto lock = guardedChange();
    const QString normalizedFrom = normalizeRelativePath(from);
    normalizeRelativePath(to);
    if (normalizedFrom == QLatin1String("SKILL.md"))
        throw SkillStoreError::invalidRelativePath(from);
    const QString source = checkedPackagePath(slug, from, FinalLink::actOnLink);
    const QString destination = checkedPackagePath(slug, to, FinalLink::actOnLink);
    RecordFile::makeFolder(QFileInfo(destination).absolutePath());
    const QByteArray sourceName = QFile::encodeName(source);
    const QByteArray destinationName = QFile::encodeName(destination);
    // Never replaces what stands at the new path.
    if (::renameat2(AT_FDCWD, sourceName.constData(), AT_FDCWD, destinationName.constData(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error != EINVAL && error != ENOSYS)
            throw FileError(source, QString::fromLocal8Bit(std::strerror(error)));
        if (existsOrIsLink(destination))
            throw FileError(destination, QString::fromLocal8Bit(std::strerror(EEXIST)));
        if (std::rename(sourceName.constData(), destinationName.constData()) != 0)
            throw FileError(source, QString::fromLocal8Bit(std::strerror(errno)));
    }
    refreshAfterChange(slug);
}

void deleteEntry(const QString &slug, const QString &relativePath)
{
    const auto lock = guardedChange();
    const QString normalized = normalizeRelativePath(relativePath);
    if (normalized == QLatin1String("SKILL.md"))
        throw SkillStoreError::invalidRelativePath(relativePath);
    const QString target = checkedPackagePath(slug, relativePath, FinalLink::actOnLink);
    if (!existsOrIsLink(target))
        return;
    // Removes a link itself, never what it points to.
    PathComponent::removeFolderInside(target, skillFolder(slug));
    refreshAfterChange(slug);
}

QString readTextFile(const QString &slug, const QString &relativePath)
{
    const QString normalized = normalizeRelativePath(relativePath);
    const QString target = checkedPackagePath(slug, relativePath, FinalLink::writeThrough);
    if (QFileInfo(target).isDir())
        throw FileError(target, QString::fromLocal8Bit(std::strerror(EISDIR)));
    // The package reader: links only while they stay in the package, a regular
    // file only (a FIFO cannot hang the window), the size checked first.
    const PackageFileReader::PackageRead read
        = PackageFileReader::readInside(skillFolder(slug), target, largestReadableTextFile);
    if (read.refusal == PackageFileReader::Refusal::outsidePackage)
        throw SkillStoreError::invalidRelativePath(relativePath);
    if (read.refusal || read.bytes.contains('\0'))
        throw SkillStoreError::unsupportedTextFile(normalized);
    // A leading byte-order mark stays part of the text, so a save writes it back.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(read.bytes);
    if (decoder.hasError())
        throw SkillStoreError::unsupportedTextFile(normalized);
    return text;
}

} // namespace SkillStore
