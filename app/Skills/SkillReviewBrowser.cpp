#include "Skills/SkillReviewBrowser.h"

#include "Core/NativeFileNames.h"
#include "Core/PackageFileReader.h"
#include "Skills/PackageArchive.h"
#include "Skills/SkillReviewBrowserError.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>

namespace SkillReviewBrowser {
namespace {

// Links resolved as far as the path exists; the missing rest appended as is
// (it holds no "." or ".." once normalised).
QString resolvedAsFarAsExists(const QString &path)
{
    QString existing = QDir::cleanPath(path);
    QStringList missing;
    while (!existing.isEmpty() && existing != QLatin1String("/")) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            missing.prepend(canonical);
            return missing.join(QLatin1Char('/'));
        }
        missing.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    return QLatin1Char('/') + missing.join(QLatin1Char('/'));
}

bool existsWithoutFollowing(const QByteArray &path)
{
    struct stat status
    {
    };
    return ::lstat(path.constData(), &status) == 0;
}

// A listed path with a name that is not UTF-8 ("d\xFE/run.sh") stands for
// its native bytes. Resolved on those bytes, checked to stay inside the
// package, and given back in the same escaped form, which PackageFileReader
// reads by the bytes again. Nullopt when the path holds no such name.
std::optional<QString> escapedNameTarget(const QString &package, const QString &normalized)
{
    const QByteArray native = NativeFileNames::fromDisplay(normalized);
    const QByteArray packagePath = QFile::encodeName(QFileInfo(package).absoluteFilePath());
    if (native == normalized.toUtf8() || existsWithoutFollowing(packagePath + '/' + normalized.toUtf8())
        || !existsWithoutFollowing(packagePath + '/' + native))
        return std::nullopt;
    const auto root = NativeFileNames::resolved(packagePath);
    const auto target = NativeFileNames::resolved(packagePath + '/' + native);
    if (!root || !target || !target->startsWith(*root + '/'))
        throw SkillReviewBrowserError::pathEscapesPackage(normalized);
    return NativeFileNames::display(*target);
}

QCollator caseInsensitiveCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Walked on native bytes, so a name that is not UTF-8 is listed (escaped,
// "d\xFE") with everything below it.
void listFolder(const QByteArray &folder, qsizetype rootPrefixLength, QList<ReviewFileEntry> &entries)
{
    const auto names = NativeFileNames::list(folder);
    if (!names)
        return;
    for (const QByteArray &name : *names) {
        if (name == ".git")
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat status
        {
        };
        const bool known = ::lstat(path.constData(), &status) == 0;
        // lstat: a link is an entry of its own, never the folder it may point to.
        const bool isDirectory = known && S_ISDIR(status.st_mode);
        ReviewFileEntry entry;
        entry.name = NativeFileNames::display(name);
        entry.relativePath = NativeFileNames::display(QByteArrayView(path).sliced(rootPrefixLength));
        entry.isDirectory = isDirectory;
        entry.containsSkill = isDirectory ? existsWithoutFollowing(path + "/SKILL.md") : name == "SKILL.md";
        if (known && !isDirectory)
            entry.byteCount = static_cast<qint64>(status.st_size);
        entries.append(std::move(entry));
        if (isDirectory)
            listFolder(path, rootPrefixLength, entries);
    }
}

} // namespace

QList<ReviewFileEntry> listFiles(const QString &package)
{
    QList<ReviewFileEntry> entries;
    const auto root = NativeFileNames::resolved(QFile::encodeName(package));
    struct stat status
    {
    };
    if (!root || ::stat(root->constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return entries;
    listFolder(*root, root->size() + 1, entries);
    const QCollator collator = caseInsensitiveCollator();
    std::stable_sort(entries.begin(), entries.end(), [&](const ReviewFileEntry &a, const ReviewFileEntry &b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return collator.compare(a.relativePath, b.relativePath) < 0;
    });
    return entries;
}

QList<ReviewFileNode> buildFileTree(
    const QList<ReviewFileEntry> &entries, const std::optional<QString> &parent)
{
    QList<ReviewFileNode> nodes;
    const QString prefix = parent ? *parent + QLatin1Char('/') : QString();
    for (const ReviewFileEntry &entry : entries) {
        bool isChild = false;
        if (!parent) {
            isChild = entry.relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() == 1;
        } else if (entry.relativePath.startsWith(prefix)) {
            const QStringView rest = QStringView(entry.relativePath).mid(prefix.size());
            isChild = !rest.isEmpty() && !rest.contains(QLatin1Char('/'));
        }
        if (!isChild)
            continue;
        ReviewFileNode node { entry, std::nullopt };
        if (entry.isDirectory) {
            auto children = buildFileTree(entries, entry.relativePath);
            if (!children.isEmpty())
                node.children = std::move(children);
        }
        nodes.append(std::move(node));
    }
    const QCollator collator = caseInsensitiveCollator();
    std::stable_sort(nodes.begin(), nodes.end(), [&](const ReviewFileNode &a, const ReviewFileNode &b) {
        if (a.entry.isDirectory != b.entry.isDirectory)
            return a.entry.isDirectory;
        if (a.entry.containsSkill != b.entry.containsSkill)
            return a.entry.containsSkill;
        return collator.compare(a.entry.name, b.entry.name) < 0;
    });
    return nodes;
}

QString normalizeRelativePath(const QString &relativePath)
{
    const QString trimmed = relativePath.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('/')) || trimmed.contains(QChar(0)))
        throw SkillReviewBrowserError::invalidRelativePath(relativePath);
    const QStringList pieces = trimmed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        if (piece == QLatin1String(".") || piece == QLatin1String(".."))
            throw SkillReviewBrowserError::invalidRelativePath(relativePath);
    }
    return pieces.join(QLatin1Char('/'));
}

QString fileURL(const QString &package, const QString &relativePath)
{
    const QString normalized = normalizeRelativePath(relativePath);
    if (const auto escaped = escapedNameTarget(package, normalized))
        return *escaped;
    const QString root = resolvedAsFarAsExists(QFileInfo(package).absoluteFilePath());
    const QString target
        = resolvedAsFarAsExists(QFileInfo(package).absoluteFilePath() + QLatin1Char('/') + normalized);
    if (target != root && !target.startsWith(root + QLatin1Char('/')))
        throw SkillReviewBrowserError::pathEscapesPackage(normalized);
    return target;
}

QString readTextFile(const QString &package, const QString &relativePath)
{
    const QString path = fileURL(package, relativePath);
    const auto text = PackageFileReader::readText(path);
    if (!text)
        throw SkillReviewBrowserError::unsupportedTextFile(normalizeRelativePath(relativePath));
    return *text;
}

std::optional<QByteArray> readArchiveMember(const QString &package, const QString &relativePath)
{
    QStringList parts = normalizeRelativePath(relativePath).split(QStringLiteral("!/"));
    if (parts.size() < 2)
        return std::nullopt;
    const QString archive = fileURL(package, parts.takeFirst());
    if (!QFileInfo(archive).isFile())
        return std::nullopt;
    const PackageFileReader::Contents outer = PackageFileReader::read(archive, PackageArchive::totalBudget);
    if (outer.kind != PackageFileReader::Contents::Kind::read)
        return std::nullopt;
    QByteArray bytes = outer.bytes;
    PackageArchive::Budget budget;
    for (const QString &name : parts) {
        std::optional<QByteArray> found;
        PackageArchive::read(bytes, budget, [&](PackageArchive::Member &&member) {
            if (!found && NativeFileNames::display(member.name) == name)
                found = std::move(member.bytes);
        });
        if (!found)
            return std::nullopt;
        bytes = std::move(*found);
    }
    return bytes;
}

} // namespace SkillReviewBrowser
