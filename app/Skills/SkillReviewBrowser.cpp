#include "Skills/SkillReviewBrowser.h"

#include "Skills/PackageFileReader.h"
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

bool existsWithoutFollowing(const QString &path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

QCollator caseInsensitiveCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

void listFolder(const QString &folder, const QString &rootPrefix, QList<ReviewFileEntry> &entries)
{
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat status
        {
        };
        const bool known = ::lstat(QFile::encodeName(path).constData(), &status) == 0;
        // lstat: a link is an entry of its own, never the folder it may point to.
        const bool isDirectory = known && S_ISDIR(status.st_mode);
        if (name == QLatin1String(".git"))
            continue;
        ReviewFileEntry entry;
        entry.name = name;
        entry.relativePath = path.mid(rootPrefix.size());
        entry.isDirectory = isDirectory;
        entry.containsSkill = isDirectory ? existsWithoutFollowing(path + QStringLiteral("/SKILL.md"))
                                          : name == QLatin1String("SKILL.md");
        if (known && !isDirectory)
            entry.byteCount = static_cast<qint64>(status.st_size);
        entries.append(std::move(entry));
        if (isDirectory)
            listFolder(path, rootPrefix, entries);
    }
}

} // namespace

QList<ReviewFileEntry> listFiles(const QString &package)
{
    QList<ReviewFileEntry> entries;
    const QString root = QFileInfo(package).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return entries;
    listFolder(root, root + QLatin1Char('/'), entries);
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

} // namespace SkillReviewBrowser
