#include "UI/Library/LibraryStyle.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Icons/SymbolIcon.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace LibraryStyle {

namespace {

constexpr const char *toneProperty = "tandrelTone";

void scaleFont(QLabel *label, double factor, bool bold)
{
    QFont font = label->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qRound(font.pixelSize() * factor));
    font.setBold(bold);
    label->setFont(font);
}

double luminance(const QColor &c)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A status colour carries a warning or an error in words: it is darkened (on a
// dark window, lightened) until it reads as body text must, at 4.5:1 against
// the window, keeping its hue.
QColor readableOn(QColor tone, const QColor &window)
{
    const bool lightWindow = contrast(Qt::black, window) >= contrast(Qt::white, window);
    for (int step = 0; step < 100 && contrast(tone, window) < 4.5; ++step)
        tone = lightWindow ? tone.darker(105) : tone.lighter(105);
    return tone;
}

QColor colour(Tone tone, const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    switch (tone) {
    case Tone::primary:
        return palette.color(QPalette::WindowText);
    case Tone::secondary: {
        QColor c = palette.color(QPalette::WindowText);
        c.setAlphaF(0.62);
        return c;
    }
    case Tone::tertiary: {
        QColor c = palette.color(QPalette::WindowText);
        c.setAlphaF(0.42);
        return c;
    }
    case Tone::green:
        return readableOn(QColor(0x2e, 0x9d, 0x4f), window);
    case Tone::orange:
        return readableOn(QColor(0xe0, 0x7b, 0x00), window);
    case Tone::red:
        return readableOn(QColor(0xd9, 0x30, 0x25), window);
    }
    return palette.color(QPalette::WindowText);
}

} // namespace

void title2(QLabel *label)
{
    scaleFont(label, 1.55, true);
}

void title3(QLabel *label)
{
    scaleFont(label, 1.3, true);
}

void headline(QLabel *label)
{
    scaleFont(label, 1.0, true);
}

void largeTitle(QLabel *label)
{
    scaleFont(label, 2.4, false);
}

void caption(QLabel *label)
{
    scaleFont(label, 0.85, false);
}

void callout(QLabel *label)
{
    scaleFont(label, 0.95, false);
}

void monospacedCaption(QLabel *label)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont base = label->font();
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * 0.85);
    label->setFont(font);
}

void setTone(QWidget *widget, Tone tone)
{
    widget->setProperty(toneProperty, static_cast<int>(tone));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText,
        colour(tone, widget->parentWidget() ? widget->parentWidget()->palette() : QPalette()));
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::WindowText));
    widget->setPalette(palette);
}

QColor toneColour(Tone tone, const QPalette &palette)
{
    return colour(tone, palette);
}

Tone toneOf(const QWidget *widget)
{
    const QVariant value = widget->property(toneProperty);
    return value.isValid() ? static_cast<Tone>(value.toInt()) : Tone::primary;
}

QPixmap symbolPixmap(const QString &symbolName, int sizePx)
{
    return SymbolIcon::icon(symbolName).pixmap(sizePx, sizePx);
}

QWidget *symbolLabel(const QString &symbolName, const QString &text, Tone tone, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *icon = new QLabel(box);
    AccessibleKind::hideDecoration(icon);
    icon->setPixmap(symbolPixmap(symbolName, 12));
    auto *label = new QLabel(text, box);
    label->setTextFormat(Qt::PlainText);
    caption(label);
    setTone(label, tone);
    layout->addWidget(icon);
    layout->addWidget(label);
    return box;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QFont scaledFont(const QFont &base, double factor, bool bold)
{
    QFont font = base;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qRound(font.pixelSize() * factor));
    font.setBold(bold);
    return font;
}

} // namespace LibraryStyle
