#pragma once

#include "Documents/ReviewBriefBuilder.h"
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

// The stand-in of each role when nothing real can run: it refuses with the
// given reason (or does nothing where doing nothing is harmless).
namespace NullCaptureSources {

std::unique_ptr<ScreenCaptureSource> screen(const QString &reason);
std::unique_ptr<InputEventSource> input(const QString &reason);
std::unique_ptr<FocusInspector> focus();
std::unique_ptr<MicrophoneInput> microphone(const QString &reason);
std::unique_ptr<ActiveAppObserver> activeApp();
std::unique_ptr<ClickScreenshotSource> clickScreenshots(const QString &reason);
std::unique_ptr<ClickRingPresenter> clickRing();
// Completes at once: a start without a countdown panel.
std::unique_ptr<CountdownPresenter> countdown();
// No companion: the drain answers noCompanion; the browser mode is still written.
std::unique_ptr<BrowserCompanionServices> browserCompanion();
std::unique_ptr<WebCompanionPrivacyMask> webPrivacyMask();
std::unique_ptr<ReviewBriefBuilder> reviewBriefs();

} // namespace NullCaptureSources
