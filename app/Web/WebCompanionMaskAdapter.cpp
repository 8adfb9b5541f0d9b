#include "Web/WebCompanionMaskAdapter.h"

#include "Core/TandrelLog.h"
#include "Web/WebCompanionLoader.h"
#include "Web/WebCompanionModule.h"

void WebCompanionMaskAdapter::setPrivacyMask(State state)
{
    // The browser engine is not loaded for a mask: every SOP or Review Brief
    // capture sets one, and an engine loaded for a companion the user never
    // opened kept some 20 MB resident for good. The mask waits for the opening.
    WebCompanionLoader::setPrivacyMaskAtLoad(state);
    if (!WebCompanionLoader::isLoaded())
        return;
    // An "off" before the companion exists has nothing to unmask.
    if (state == State::off && !WebCompanionLoader::module()->hasCompanion())
        return;
    if (const QString reason = WebCompanionLoader::unavailableReason(); !reason.isEmpty()) {
        // Told once: every capture start would say it again.
        static bool told = false;
        if (!told)
            TandrelLog::line(reason);
        told = true;
        return;
    }
    WebCompanionLoader::module()->setPrivacyMask(state);
}

void WebCompanionMaskAdapter::whenShown(std::function<void()> shown)
{
    // No companion made yet: no page of it is on screen.
    if (!WebCompanionLoader::isLoaded() || !WebCompanionLoader::module()->hasCompanion()
        || !WebCompanionLoader::unavailableReason().isEmpty()) {
        shown();
        return;
    }
    WebCompanionLoader::module()->whenPrivacyMaskShown(std::move(shown));
}

void WebCompanionMaskAdapter::install(CaptureSources &sources)
{
    sources.webPrivacyMask = std::make_unique<WebCompanionMaskAdapter>();
}
