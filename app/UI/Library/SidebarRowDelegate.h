#pragma once

#include "UI/Library/SidebarRow.h"

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

// Paints the sidebar's rows (headers, destinations, projects with their
// expand chevron, steps, recordings, empty texts) from the list model's
// row descriptions; a row's height follows only from its kind and whether it
// has a second line, so a long list is measured without reading its records.
class SidebarRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // Where a project row's expand chevron sits; empty for other rows.
    static QRect chevronRect(const SidebarRow &row, const QRect &rowRect);
    static QString chevronHelp(bool isExpanded);
    // Where the title starts.
    static int textLeft(const SidebarRow &row, const QRect &rowRect);

private:
    // A symbol's picture; filled with one colour when a valid tint is given.
    QPixmap symbol(const QString &name, int sizePx, const QColor &tint) const;

    mutable QHash<QString, QPixmap> m_symbols;
};
