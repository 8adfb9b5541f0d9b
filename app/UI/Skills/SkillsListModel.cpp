#include "UI/Skills/SkillsListModel.h"

#include "UI/Access/RowMenuKeeper.h"
#include "UI/Access/TreeRows.h"

void SkillsListModel::setRows(QList<SkillsListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void SkillsListModel::setSelectedSlug(std::optional<QString> slug)
{
    if (slug == m_selectedSlug)
        return;
    const int before = m_selectedSlug ? packageRow(*m_selectedSlug) : -1;
    m_selectedSlug = std::move(slug);
    const int after = m_selectedSlug ? packageRow(*m_selectedSlug) : -1;
    for (int changed : { before, after }) {
        if (changed >= 0)
            emit dataChanged(index(changed), index(changed));
    }
}

int SkillsListModel::packageRow(const QString &slug) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).kind == SkillsListRow::Kind::package && m_rows.at(i).key == slug)
            return i;
    }
    return -1;
}

int SkillsListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant SkillsListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SkillsListRow &row = m_rows.at(index.row());
    const bool isHeader
        = row.kind == SkillsListRow::Kind::bundleHeader || row.kind == SkillsListRow::Kind::sourceHeader;
    if (role == TreeRows::expandableRole)
        return row.opens();
    if (role == TreeRows::expandedRole)
        return row.opens() && row.isExpanded;
    // What the row is, wherever the list shows it after a change.
    if (role == RowMenuKeeper::identityRole)
        return QString::number(static_cast<int>(row.kind)) + QLatin1Char(':') + row.key;
    // A section is heard with the count it shows.
    if (role == Qt::AccessibleTextRole && isHeader)
        return row.title + QStringLiteral(", ")
            + (row.count == 1 ? QStringLiteral("1 skill") : QStringLiteral("%1 skills").arg(row.count));
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (row.kind) {
        case SkillsListRow::Kind::bundleHeader:
        case SkillsListRow::Kind::sourceHeader:
            return row.title;
        case SkillsListRow::Kind::package:
            return row.skill.metadata.name.isEmpty() ? row.skill.metadata.slug : row.skill.metadata.name;
        case SkillsListRow::Kind::file:
            return row.file.entry.name;
        }
    }
    return {};
}
