#pragma once

#include "UI/Skills/SkillsListRow.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

// The flattened rows of the skills list for a view with a painting
// delegate; the highlighted skill follows the library's selection.
class SkillsListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<SkillsListRow> rows);
    // The slug whose package row shows as selected.
    void setSelectedSlug(std::optional<QString> slug);

    const QList<SkillsListRow> &rows() const { return m_rows; }
    const SkillsListRow &row(int index) const { return m_rows.at(index); }
    const std::optional<QString> &selectedSlug() const { return m_selectedSlug; }
    // The row of a package, or -1.
    int packageRow(const QString &slug) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<SkillsListRow> m_rows;
    std::optional<QString> m_selectedSlug;
};
