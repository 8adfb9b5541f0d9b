#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

namespace tandrel::test {

// One run of text a painter drew: its text, baseline origin and descent.
struct DrawnTextRun
{
    QString text;
    QPointF origin;
    qreal descent = 0;
};

// The text runs `paint` draws on a painter of `width` x `height` device
// pixels, in drawing order: what a person would read, ellipses included.
QList<DrawnTextRun> drawnText(int width, int height, const std::function<void(QPainter &)> &paint);

// One run of text a window painted, where its glyphs fall on the window,
// and whether a person reads it there.
struct ReadRun
{
    DrawnTextRun run;
    QRect box;
    bool read = false;
};

// Every text run `window` paints now, in drawing order, each judged against
// the finished painting: read when every glyph of it shows with at least
// body text's contrast (4.5:1) against what lies under it once everything
// else is drawn, and is at least 7 pixels tall. Text drawn transparent or
// faint, covered, clipped, outside the window or tiny is not read, nor text of
// a window faded by its opacity or placed wholly off every screen, nor text
// another window lies over (under X, any window the server stacks above, and
// any box of glyphs the screen itself does not show as painted; elsewhere any
// other of ours shown there, unless this one was opened over it), nor, under
// X, ink off the screen or hidden by the pointer's cursor. Empty when
// the window is not shown or its painting could not be reproduced.
QList<ReadRun> readRuns(QWidget *window);

// The text a person reads in `widget` now, in its window as the window paints
// it, runs joined by single spaces: only runs `readRuns` reads, whose glyphs
// lie inside the widget.
QString textPaintedBy(QWidget *widget);

} // namespace tandrel::test
