#pragma once

#include "Library/Event.h"

#include <QHash>
#include <QList>

// The capture numbers clicks and in-app pins with one shared counter, but the
// log is not in counter order: a click's screenshot annotation is appended
// when its image is saved and a pin when its snapshot finishes. This recovers
// each step's number from what names it (the pin's pinIndex, the clickIndex of
// the annotation written for that click) instead of from log positions.
namespace CaptureStepNumbering {

// Position in `events` of every "click" and "web_pin" event → its step number.
// Steps that nothing names (no annotation, no pinIndex) take the numbers left
// free, in time order.
QHash<qsizetype, qint64> stepNumbers(const QList<Event> &events);

} // namespace CaptureStepNumbering
