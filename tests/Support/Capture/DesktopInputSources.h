#pragma once

#include "Platform/X11InputSources.h"
#include "Support/Capture/CaptureHarness.h"

namespace tandrel::test {

// The scripted sources with the desktop's real keyboard, mouse, focus and active
// window in place of the fakes (whose pointers are no longer valid afterwards).
inline CaptureSources withDesktopInput(CaptureFakes &fakes)
{
    CaptureSources sources = fakes.sources();
    sources.input.reset();
    sources.focus.reset();
    sources.activeApp.reset();
    X11InputSources::addTo(sources);
    return sources;
}

} // namespace tandrel::test
