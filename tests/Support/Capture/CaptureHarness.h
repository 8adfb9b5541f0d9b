#pragma once

#include "Capture/CaptureCoordinator.h"
#include "Support/Capture/FakeActiveAppObserver.h"
#include "Support/Capture/FakeBrowserCompanion.h"
#include "Support/Capture/FakeClickRingPresenter.h"
#include "Support/Capture/FakeClickScreenshotSource.h"
#include "Support/Capture/FakeCountdownPresenter.h"
#include "Support/Capture/FakeFocusInspector.h"
#include "Support/Capture/FakeInputEventSource.h"
#include "Support/Capture/FakeMicrophoneInput.h"
#include "Support/Capture/FakeReviewBriefBuilder.h"
#include "Support/Capture/FakeScreenCaptureSource.h"
#include "Support/Capture/FakeSessionDocumentBuilders.h"
#include "Support/Capture/FakeWebPrivacyMask.h"

#include <memory>

namespace tandrel::test {

// Scripted sources for one coordinator; the raw pointers stay valid while the
// coordinator lives (it owns the sources).
struct CaptureFakes
{
    FakeScreenCaptureSource *screen = new FakeScreenCaptureSource;
    FakeInputEventSource *input = new FakeInputEventSource;
    FakeFocusInspector *focus = new FakeFocusInspector;
    FakeMicrophoneInput *microphone = new FakeMicrophoneInput;
    FakeActiveAppObserver *activeApp = new FakeActiveAppObserver;
    FakeClickScreenshotSource *clickScreenshots = new FakeClickScreenshotSource;
    FakeClickRingPresenter *clickRing = new FakeClickRingPresenter;
    FakeCountdownPresenter *countdown = new FakeCountdownPresenter;
    FakeBrowserCompanion *browser = new FakeBrowserCompanion;
    FakeWebPrivacyMask *mask = new FakeWebPrivacyMask;
    FakeReviewBriefBuilder *reviewBriefs = new FakeReviewBriefBuilder;

    CaptureSources sources()
    {
        CaptureSources sources;
        sources.screen.reset(screen);
        sources.input.reset(input);
        sources.focus.reset(focus);
        sources.microphone.reset(microphone);
        sources.activeApp.reset(activeApp);
        sources.clickScreenshots.reset(clickScreenshots);
        sources.clickRing.reset(clickRing);
        sources.countdown.reset(countdown);
        sources.browserCompanion.reset(browser);
        sources.webPrivacyMask.reset(mask);
        sources.reviewBriefs.reset(reviewBriefs);
        return sources;
    }
};

} // namespace tandrel::test
