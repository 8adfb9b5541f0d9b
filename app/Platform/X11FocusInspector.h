#pragma once

#include "Platform/CapturedInput.h"
#include "Platform/FocusInspector.h"

#include <QString>

// The focus of the X11 desktop for the capture: the application and window
// from EWMH, the element through AT-SPI. snapshot() asks the applications
// (bounded wait); snapshotAtEvent() answers at once from what the tracker has
// followed, for the input source to stamp each press with.
class X11FocusInspector : public FocusInspector
{
public:
    X11FocusInspector();

    FocusSnapshot snapshot() override;
    // Thread-safe; called by the input source for every press as it is read.
    static FocusSnapshot snapshotAtEvent(const CapturedInput &input);

    // Why snapshots are empty or limited here ("" when all works).
    QString unavailableReason() const;

    // How long snapshot() waits for the applications before it answers from
    // what is already known.
    static constexpr int answerTimeoutMs = 300;
};
