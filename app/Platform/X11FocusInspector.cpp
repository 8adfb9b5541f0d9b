#include "Platform/X11FocusInspector.h"

#include "Platform/X11FocusTracker.h"

// The tracker starts with the first snapshot (the tap asks for one when it
// starts), not at launch.
X11FocusInspector::X11FocusInspector() = default;

FocusSnapshot X11FocusInspector::snapshot()
{
    return X11FocusTracker::shared().freshSnapshot(answerTimeoutMs);
}

FocusSnapshot X11FocusInspector::snapshotAtEvent(const CapturedInput &input)
{
    X11FocusTracker &tracker = X11FocusTracker::shared();
    tracker.ensureStarted();
    return tracker.snapshotForInput(input);
}

QString X11FocusInspector::unavailableReason() const
{
    return X11FocusTracker::shared().unavailableReason();
}
