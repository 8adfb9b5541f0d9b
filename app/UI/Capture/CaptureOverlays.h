#pragma once

#include "Capture/CaptureSources.h"

// The UI's presenters for a capture: called by the application at start-up,
// before the sources go to the coordinator.
namespace CaptureOverlays {

// Puts the on-screen click ring in place of the null one.
void install(CaptureSources &sources);

} // namespace CaptureOverlays
