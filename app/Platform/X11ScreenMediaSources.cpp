#include "Platform/X11ScreenMediaSources.h"

#include "Platform/FfmpegScreenRecorder.h"
#include "Platform/X11ClickScreenshotCapturer.h"
#include "Platform/X11DisplayLayout.h"

namespace X11ScreenMediaSources {

void addTo(PlatformCaptureSources &sources)
{
    if (!X11DisplayLayout::primaryScreen())
        return;
    sources.screen = std::make_unique<FfmpegScreenRecorder>();
    sources.clickScreenshots = std::make_unique<X11ClickScreenshotCapturer>();
}

} // namespace X11ScreenMediaSources
