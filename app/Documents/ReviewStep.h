#pragma once

#include "Library/Event.h"

#include <QList>

// One step of a review walkthrough: a click or an in-app pin.
struct ReviewStep
{
    // 0-based position of the event in events.jsonl.
    qsizetype position = 0;
    // 1-based step number, the index narration/segments.json gives the step.
    qint64 number = 1;
    // The capture's own counter value for the step (clickIndex, pinIndex): the
    // key of its screenshot. The same as `number` unless the counter has gaps.
    qint64 captureNumber = 1;
    Event event;
};
