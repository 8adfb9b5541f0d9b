#pragma once

#include "UI/Library/LibraryStyle.h"

#include <QPixmap>

class QWidget;

// Symbols drawn in a tone, as the review screens colour status and severity
// symbols together with their words.
namespace ReviewSymbols {

QPixmap tinted(const QString &symbolName, int sizePx, LibraryStyle::Tone tone, const QPalette &palette);
// A tinted symbol beside a caption text in the same tone.
QWidget *label(const QString &symbolName, const QString &text, LibraryStyle::Tone tone, QWidget *parent);

} // namespace ReviewSymbols
