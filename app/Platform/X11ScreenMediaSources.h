#pragma once

#include "Platform/PlatformCaptureSources.h"

// The screen recorder and the click screenshots of an X11 desktop.
namespace X11ScreenMediaSources {

// Fills the screen and click-screenshot roles when an X display can be
// reached (Xorg or XWayland); leaves them empty otherwise.
void addTo(PlatformCaptureSources &sources);

} // namespace X11ScreenMediaSources
