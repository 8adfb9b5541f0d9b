#pragma once

#include "Library/SkillFileNode.h"
#include "UI/Skills/SkillFileDisplayRow.h"
#include "UI/Skills/SkillsListRow.h"
#include "UI/Skills/SkillsListSections.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// The rows of the skills list, flattened: section headers, then for each
// skill its package row and, while it is open, its files depth first.
namespace SkillsListRows {

// What is open; while the list is filtering everything shows open.
struct Expansion
{
    QSet<QString> bundles;
    QSet<QString> sources;
    QSet<QString> skills;
    QSet<QString> fileNodes;
    bool filtering = false;
};

// The top-level nodes of a package (the store's listing as a tree).
using PackageTree = std::function<QList<SkillFileNode>(const QString &slug)>;

QList<SkillsListRow> build(
    const SkillsListSections &sections, const Expansion &expansion, const PackageTree &tree);
// The package row of a skill and, when open, its file rows.
void appendSkillRows(const Skill &skill, bool indent, const Expansion &expansion, const PackageTree &tree,
    QList<SkillsListRow> &rows);
// Depth first, parents before children; nothing below a closed folder.
void appendFileRows(const QList<SkillFileNode> &nodes, const QString &skillID, int depth,
    const Expansion &expansion, QList<SkillFileDisplayRow> &rows);
// The store's listing of a package as its top-level tree.
QList<SkillFileNode> storeTree(const QString &slug);

} // namespace SkillsListRows
