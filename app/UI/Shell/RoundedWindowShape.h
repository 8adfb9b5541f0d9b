#pragma once

class QWidget;

// A translucent frameless window paints its rounded corners over nothing only when a
// compositing manager runs; without one those corners show black, so the window is
// cut to its rounded shape instead.
namespace RoundedWindowShape {

void apply(QWidget *window, double radius);
bool compositorRunning();

} // namespace RoundedWindowShape
