#include "UI/Storage/StorageStyle.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace StorageStyle {

void caption(QLabel *label)
{
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
}

void secondaryCaption(QLabel *label)
{
    caption(label);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    label->setWordWrap(true);
}

void headline(QLabel *label)
{
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
}

void barBackground(QWidget *widget)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::AlternateBase));
    widget->setPalette(palette);
}

} // namespace StorageStyle
