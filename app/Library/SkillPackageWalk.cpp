#include "Library/SkillPackageWalk.h"

#include <QDir>
#include <QFileInfo>

namespace SkillPackageWalk {
namespace {

void visit(const QString &directory, const QString &rootPrefix, QList<Item> &items)
{
    // No QDir::Hidden: dot-names (and all below them) stay out. System keeps
    // dangling links visible so that they can fail the hash.
    const QFileInfoList entries
        = QDir(directory).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &info : entries) {
        Item item;
        bool descend = false;
        if (info.isSymLink()) {
            const QString target = info.canonicalFilePath();
            if (target.isEmpty()) {
                item.name = info.fileName();
                item.location = info.absoluteFilePath();
                item.relativePath = item.location.mid(rootPrefix.size());
                item.kind = ItemKind::danglingLink;
            } else {
                // A link out of the package is not part of it: never read, never listed.
                if (!target.startsWith(rootPrefix))
                    continue;
                const QFileInfo resolved(target);
                item.name = resolved.fileName();
                item.location = target;
                item.relativePath = target.mid(rootPrefix.size());
                if (resolved.isDir())
                    item.kind = ItemKind::directory;
                else if (resolved.isFile())
                    item.kind = ItemKind::regularFile;
                else
                    continue;
            }
        } else {
            item.name = info.fileName();
            item.location = info.absoluteFilePath();
            item.relativePath = item.location.mid(rootPrefix.size());
            if (info.isDir()) {
                item.kind = ItemKind::directory;
                descend = true;
            } else if (info.isFile()) {
                item.kind = ItemKind::regularFile;
            } else {
                continue; // FIFO, socket or device: reading could block or never end
            }
        }
        if (item.name == QLatin1String(".git"))
            continue;
        if (item.name != QLatin1String("skill.json"))
            items.append(item);
        if (descend)
            visit(item.location, rootPrefix, items);
    }
}

} // namespace

QString resolvedRoot(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return {};
    return info.canonicalFilePath();
}

QList<Item> walk(const QString &folder)
{
    QList<Item> items;
    const QString root = resolvedRoot(folder);
    if (root.isEmpty())
        return items;
    visit(root, root + QLatin1Char('/'), items);
    return items;
}

} // namespace SkillPackageWalk
