#pragma once

#include "Capture/ReviewBriefBuilder.h"
#include "Platform/ActiveAppObserver.h"
#include "Platform/BrowserCompanionServices.h"
#include "Platform/ClickRingPresenter.h"
#include "Platform/ClickScreenshotSource.h"
#include "Platform/CountdownPresenter.h"
#include "Platform/FocusInspector.h"
#include "Platform/InputEventSource.h"
#include "Platform/MicrophoneInput.h"
#include "Platform/ScreenCaptureSource.h"
#include "Platform/WebCompanionPrivacyMask.h"

#include <memory>

// Everything a capture coordinator drives, one implementation per role. Built
// by makeCaptureSources(); the UI replaces the presenters before handing the
// bundle to the coordinator; tests fill it with scripted fakes.
struct CaptureSources
{
    std::unique_ptr<ScreenCaptureSource> screen;
    std::unique_ptr<InputEventSource> input;
    std::unique_ptr<FocusInspector> focus;
    std::unique_ptr<MicrophoneInput> microphone;
    std::unique_ptr<ActiveAppObserver> activeApp;
    std::unique_ptr<ClickScreenshotSource> clickScreenshots;
    std::unique_ptr<ClickRingPresenter> clickRing;
    std::unique_ptr<CountdownPresenter> countdown;
    std::unique_ptr<BrowserCompanionServices> browserCompanion;
    std::unique_ptr<WebCompanionPrivacyMask> webPrivacyMask;
    std::unique_ptr<ReviewBriefBuilder> reviewBriefs;
};
