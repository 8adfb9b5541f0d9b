#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

// The few text styles and tones the library screens use, on top of the
// platform's palette and font.
namespace LibraryStyle {

enum class Tone { primary, secondary, tertiary, green, orange, red };

void title2(QLabel *label);
void title3(QLabel *label);
void headline(QLabel *label);
void largeTitle(QLabel *label);
void caption(QLabel *label);
void callout(QLabel *label);
void monospacedCaption(QLabel *label);
void setTone(QWidget *widget, Tone tone);
// The colour of a tone on a palette.
QColor toneColour(Tone tone, const QPalette &palette);
// The tone a widget was given (primary when none); tests read it.
Tone toneOf(const QWidget *widget);
QPixmap symbolPixmap(const QString &symbolName, int sizePx);
// A font the given factor of base's size (points or pixels, whichever it has), bold or not;
// for rows a delegate paints, where there is no label to style.
QFont scaledFont(const QFont &base, double factor, bool bold = false);
// A symbol and a text side by side, in one tone (a label with its icon).
QWidget *symbolLabel(const QString &symbolName, const QString &text, Tone tone, QWidget *parent);
// A horizontal line between a header and the content.
QWidget *divider(QWidget *parent);

} // namespace LibraryStyle
