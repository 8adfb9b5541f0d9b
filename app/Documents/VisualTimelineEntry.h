#pragma once

#include <QtGlobal>

// A step that narration can be placed beside: its position in the step list
// and the time (seconds since 1970) of the event or pin that made it.
struct VisualTimelineEntry
{
    qsizetype stepIndex = 0;
    double timestamp = 0;
};
