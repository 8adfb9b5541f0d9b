#pragma once

#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QString>

// Symbols drawn in one colour, and the few colours the skill screens use.
namespace SkillSymbols {

QPixmap tinted(const QString &symbolName, int sizePx, const QColor &colour);
QColor accent(const QPalette &palette);
QColor secondary(const QPalette &palette);
QColor favouriteYellow();
QColor orange();

} // namespace SkillSymbols
