#pragma once

#include <QList>
#include <QPointF>
#include <QRect>

// Flashes the click ring around the pointer (installed by the UI).
class ClickRingPresenter
{
public:
    virtual ~ClickRingPresenter() = default;
    // The ring is placed at the pointer's current position; point is a hint.
    virtual void flash(QPointF point) = 0;
    // A click's picture is about to be read: every ring is taken off the screen
    // now, and the X server has been told so on return. Gives the screen areas,
    // in X pixels, where a ring showed lately: until what lies beneath draws
    // itself again, the ring's pixels can linger there.
    virtual QList<QRect> clear() { return {}; }
};
