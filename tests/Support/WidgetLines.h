#pragma once

#include <QString>

namespace tandrel::test {

// Where every text widget shown begins each line on screen, as the widget
// itself lays its text out: Scintilla's lines (SCI_POSITIONFROMLINE) and
// the places its wrapping breaks them, a Qt text document's paragraphs and
// the lines of their layouts, a one-line field's single line. One line per
// widget: "<x> <y> <width> <height> <characters>\t<start>,<start>,...\t<unit>"
// with its place on screen, its length and the starts after the first, all
// in characters (code points) as AT-SPI counts them, and what its caret
// steps over ("code points" or "graphemes"). A widget's first lines only, as
// many as a walk asks.
QString widgetLinesNow(int linesEach = 80);

} // namespace tandrel::test
