#include "UI/Skills/SkillsListRows.h"

#include "Library/SkillStore.h"

namespace SkillsListRows {

void appendFileRows(const QList<SkillFileNode> &nodes, const QString &skillID, int depth,
    const Expansion &expansion, QList<SkillFileDisplayRow> &rows)
{
    for (const SkillFileNode &node : nodes) {
        const QString key = skillID + QStringLiteral("::") + node.entry.relativePath;
        const QList<SkillFileNode> children = node.children.value_or(QList<SkillFileNode>());
        const bool isExpanded = expansion.fileNodes.contains(key) || expansion.filtering;
        rows.append({ key, node.entry, depth, !children.isEmpty(), isExpanded });
        if (!children.isEmpty() && isExpanded)
            appendFileRows(children, skillID, depth + 1, expansion, rows);
    }
}

void appendSkillRows(const Skill &skill, bool indent, const Expansion &expansion, const PackageTree &tree,
    QList<SkillsListRow> &rows)
{
    const QString &slug = skill.metadata.slug;
    SkillsListRow package;
    package.kind = SkillsListRow::Kind::package;
    package.key = slug;
    package.isExpanded = expansion.skills.contains(slug) || expansion.filtering;
    package.skill = skill;
    package.indent = indent;
    const QList<SkillFileNode> nodes = tree ? tree(slug) : QList<SkillFileNode>();
    // Without a way to look (no tree given), as if it had files: it opens, as before.
    package.hasFiles = !tree || !nodes.isEmpty();
    package.isExpanded = package.isExpanded && package.hasFiles;
    rows.append(package);
    if (!package.isExpanded)
        return;
    QList<SkillFileDisplayRow> files;
    appendFileRows(nodes, slug, indent ? 2 : 1, expansion, files);
    for (const SkillFileDisplayRow &file : files) {
        SkillsListRow row;
        row.kind = SkillsListRow::Kind::file;
        row.key = file.key;
        row.isExpanded = file.isExpanded;
        row.skill = skill;
        row.indent = indent;
        row.file = file;
        rows.append(row);
    }
}

QList<SkillsListRow> build(
    const SkillsListSections &sections, const Expansion &expansion, const PackageTree &tree)
{
    QList<SkillsListRow> rows;
    if (sections.scope.kind() != SkillsScope::Case::all) {
        for (const Skill *skill : sections.flat)
            appendSkillRows(*skill, false, expansion, tree, rows);
        return rows;
    }
    for (const SkillBundleSection &bundle : sections.bundles) {
        SkillsListRow header;
        header.kind = SkillsListRow::Kind::bundleHeader;
        header.key = bundle.name;
        header.title = bundle.name;
        header.icon = QStringLiteral("shippingbox");
        header.count = static_cast<int>(bundle.skills.size());
        header.isExpanded = expansion.bundles.contains(bundle.name) || expansion.filtering;
        rows.append(header);
        if (header.isExpanded) {
            for (const Skill *skill : bundle.skills)
                appendSkillRows(*skill, true, expansion, tree, rows);
        }
    }
    for (const SkillGroupSection &group : sections.groups) {
        SkillsListRow header;
        header.kind = SkillsListRow::Kind::sourceHeader;
        header.key = group.key.id;
        header.title = group.key.title;
        header.subtitle = group.key.subtitle;
        header.icon = group.key.icon;
        header.count = static_cast<int>(group.skills.size());
        header.isExpanded = expansion.sources.contains(group.key.id) || expansion.filtering;
        rows.append(header);
        if (header.isExpanded) {
            for (const Skill *skill : group.skills)
                appendSkillRows(*skill, false, expansion, tree, rows);
        }
    }
    return rows;
}

QList<SkillFileNode> storeTree(const QString &slug)
{
    return SkillStore::buildFileTree(SkillStore::listSkillFiles(slug), std::nullopt);
}

} // namespace SkillsListRows
