#pragma once

#include "Platform/ActiveAppObserver.h"
#include "Platform/ClickScreenshotSource.h"
#include "Platform/FocusInspector.h"
#include "Platform/InputEventSource.h"
#include "Platform/MicrophoneInput.h"
#include "Platform/ScreenCaptureSource.h"

#include <memory>

// The capture roles a desktop platform implements, one source per role. The
// platform fills the ones it can run; what it leaves empty gets a null source.
struct PlatformCaptureSources
{
    std::unique_ptr<ScreenCaptureSource> screen;
    std::unique_ptr<InputEventSource> input;
    std::unique_ptr<FocusInspector> focus;
    std::unique_ptr<MicrophoneInput> microphone;
    std::unique_ptr<ActiveAppObserver> activeApp;
    std::unique_ptr<ClickScreenshotSource> clickScreenshots;
};
