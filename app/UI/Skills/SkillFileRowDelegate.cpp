#include "UI/Skills/SkillFileRowDelegate.h"

#include "UI/Skills/SkillSymbols.h"

#include <QPainter>

QRect SkillFileRowDelegate::revealRect(const QRect &rowRect)
{
    return QRect(rowRect.right() - 18, rowRect.top(), 16, rowRect.height());
}

void SkillFileRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem shortened = option;
    shortened.rect.setRight(option.rect.right() - 20);
    QStyledItemDelegate::paint(painter, shortened, index);
    const QRect target = revealRect(option.rect);
    const QPixmap symbol = SkillSymbols::tinted(
        QStringLiteral("arrow.up.right.square"), 12, SkillSymbols::secondary(option.palette));
    painter->drawPixmap(target.left() + 2, target.center().y() - 6, symbol);
}
