#include "UI/Skills/ReviewSymbols.h"

#include "UI/Access/AccessibleKind.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ReviewSymbols {

QPixmap tinted(const QString &symbolName, int sizePx, LibraryStyle::Tone tone, const QPalette &palette)
{
    QPixmap pixmap = LibraryStyle::symbolPixmap(symbolName, sizePx);
    if (tone == LibraryStyle::Tone::primary || pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), LibraryStyle::toneColour(tone, palette));
    return pixmap;
}

QWidget *label(const QString &symbolName, const QString &text, LibraryStyle::Tone tone, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *icon = new QLabel(box);
    AccessibleKind::hideDecoration(icon);
    icon->setPixmap(tinted(symbolName, 12, tone, box->palette()));
    auto *words = new QLabel(text, box);
    words->setTextFormat(Qt::PlainText);
    LibraryStyle::caption(words);
    LibraryStyle::setTone(words, tone);
    layout->addWidget(icon);
    layout->addWidget(words);
    return box;
}

} // namespace ReviewSymbols
