#pragma once

#include "UI/Skills/SkillsListRow.h"

#include <QStyledItemDelegate>

// Paints the rows of the skills list (section headers, package rows with
// their badges, file rows) and tells which part of a row a point is on.
class SkillsListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum class Part { none, chevron, row };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The part of a row's rectangle a point is on. Headers answer row for
    // any point (their whole rectangle toggles them).
    static Part partAt(const SkillsListRow &row, const QRect &rowRect, const QPoint &point);
    // The chevron's help text, or empty for rows without one.
    static QString chevronHelp(const SkillsListRow &row);
    // The texts of a package row's badges, in order (tests read them).
    static QStringList badgeTexts(const SkillsListRow &row);
    // Where a package root's "Package" symbol is drawn, after its title; empty for other rows.
    static QRect packageLabelRect(const SkillsListRow &row, const QRect &rowRect, const QFont &font);
    // The symbol before a package row's title.
    static QString packageGlyph(const SkillsListRow &row);
};
