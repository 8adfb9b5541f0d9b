#pragma once

#include <QPointF>

// Flashes the click ring around the pointer (installed by the UI).
class ClickRingPresenter
{
public:
    virtual ~ClickRingPresenter() = default;
    // The ring is placed at the pointer's current position; point is a hint.
    virtual void flash(QPointF point) = 0;
};
