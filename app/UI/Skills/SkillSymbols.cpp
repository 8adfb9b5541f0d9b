#include "UI/Skills/SkillSymbols.h"

#include "UI/Icons/SymbolIcon.h"

#include <QPainter>

namespace SkillSymbols {

QPixmap tinted(const QString &symbolName, int sizePx, const QColor &colour)
{
    QPixmap pixmap = SymbolIcon::icon(symbolName).pixmap(sizePx, sizePx);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

QColor accent(const QPalette &palette)
{
    return palette.color(QPalette::Highlight);
}

QColor secondary(const QPalette &palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.62);
    return colour;
}

QColor favouriteYellow()
{
    return QColor(0xf2, 0xb8, 0x00);
}

QColor orange()
{
    return QColor(0xe0, 0x7b, 0x00);
}

} // namespace SkillSymbols
