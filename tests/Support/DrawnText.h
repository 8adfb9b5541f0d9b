#pragma once

#include <QList>
#include <QPointF>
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

// The text a person reads in `widget` now, as it paints itself and its
// children, runs joined by single spaces: text hidden, laid out without room
// or outside the widget is not in it.
QString textPaintedBy(QWidget *widget);

} // namespace tandrel::test
