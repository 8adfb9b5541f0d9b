#pragma once

#include <QList>
#include <QString>

// The one walk of a skill package that both its hash and its file listing
// use: visible items only, ".git" and "skill.json" left out, links counted
// as their target when it lies inside the package and left out otherwise.
namespace SkillPackageWalk {

enum class ItemKind {
    directory,
    regularFile,
    // A link whose target is missing: hashing it fails, as reading it would.
    danglingLink,
};

struct Item
{
    QString name;
    // Inside the package, "/"-joined.
    QString relativePath;
    // Absolute location with links resolved.
    QString location;
    ItemKind kind = ItemKind::regularFile;
};

// The package root with links resolved; empty when the folder does not exist.
QString resolvedRoot(const QString &folder);
// Items in walk order. FIFOs, sockets and devices never appear.
QList<Item> walk(const QString &folder);

} // namespace SkillPackageWalk
