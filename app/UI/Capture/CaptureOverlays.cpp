#include "UI/Capture/CaptureOverlays.h"

#include "UI/Capture/CursorOverlay.h"

namespace CaptureOverlays {

void install(CaptureSources &sources)
{
    sources.clickRing = std::make_unique<CursorOverlay>();
}

} // namespace CaptureOverlays
