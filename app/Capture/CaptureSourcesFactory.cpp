#include "Capture/CaptureSourcesFactory.h"

#include "Browser/BrowserCompanionCaptureLink.h"
#include "Browser/BrowserCompanionService.h"
#include "Capture/NullCaptureSources.h"
#include "Documents/FeedbackReviewBriefBuilder.h"
#include "Platform/PocketSphinxTranscriber.h"
#include "Platform/QtVoiceRecorder.h"
#include "Platform/X11InputSources.h"
#include "Platform/X11ScreenMediaSources.h"

namespace CaptureSourcesFactory {

namespace {

bool nullBackendForced()
{
    const QByteArray backend = qgetenv("TANDREL_CAPTURE_BACKEND").trimmed().toLower();
    return backend == "null" || backend == "fake";
}

// Each role's Linux source is plugged in here by its owner; a role left empty
// falls back to its null source.
void addLinuxSources(CaptureSources &sources)
{
    sources.browserCompanion
        = std::make_unique<BrowserCompanionCaptureLink>(BrowserCompanionService::shared());
    sources.microphone = std::make_unique<QtVoiceRecorder>(std::make_shared<PocketSphinxTranscriber>());
    X11InputSources::addTo(sources);
    X11ScreenMediaSources::addTo(sources);
}

} // namespace

CaptureSources makeCaptureSources()
{
    CaptureSources sources;
    // Documents need no platform: review briefs are built with any backend.
    sources.reviewBriefs = std::make_unique<FeedbackReviewBriefBuilder>();
    if (!nullBackendForced())
        addLinuxSources(sources);
    fillMissingWithNull(sources,
        nullBackendForced() ? QStringLiteral("disabled by TANDREL_CAPTURE_BACKEND")
                            : QStringLiteral("not available on this desktop"));
    return sources;
}

CaptureSources makeNullCaptureSources(const QString &reason)
{
    CaptureSources sources;
    fillMissingWithNull(sources, reason);
    return sources;
}

void fillMissingWithNull(CaptureSources &sources, const QString &reason)
{
    if (!sources.screen)
        sources.screen = NullCaptureSources::screen(reason);
    if (!sources.input)
        sources.input = NullCaptureSources::input(reason);
    if (!sources.focus)
        sources.focus = NullCaptureSources::focus();
    if (!sources.microphone)
        sources.microphone = NullCaptureSources::microphone(reason);
    if (!sources.activeApp)
        sources.activeApp = NullCaptureSources::activeApp();
    if (!sources.clickScreenshots)
        sources.clickScreenshots = NullCaptureSources::clickScreenshots(reason);
    if (!sources.clickRing)
        sources.clickRing = NullCaptureSources::clickRing();
    if (!sources.countdown)
        sources.countdown = NullCaptureSources::countdown();
    if (!sources.browserCompanion)
        sources.browserCompanion = NullCaptureSources::browserCompanion();
    if (!sources.webPrivacyMask)
        sources.webPrivacyMask = NullCaptureSources::webPrivacyMask();
    if (!sources.reviewBriefs)
        sources.reviewBriefs = NullCaptureSources::reviewBriefs();
}

} // namespace CaptureSourcesFactory
