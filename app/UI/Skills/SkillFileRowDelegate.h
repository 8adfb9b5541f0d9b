#pragma once

#include <QStyledItemDelegate>

// A row of the skill editor's file list: the entry's icon and name, and a
// reveal symbol at the trailing edge that shows that entry in Files.
class SkillFileRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where the reveal symbol of a row is drawn (and clicked).
    static QRect revealRect(const QRect &rowRect);
};
