#include "Web/WebCompanionMaskAdapter.h"

#include "Session/TandrelLog.h"
#include "Web/WebCompanionLoader.h"
#include "Web/WebCompanionModule.h"

void WebCompanionMaskAdapter::setPrivacyMask(State state)
{
    // An "off" before the companion exists has nothing to unmask, and must not
    // load the browser engine just to say so.
    if (state == State::off
        && (!WebCompanionLoader::isLoaded() || !WebCompanionLoader::module()->hasCompanion()))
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

void WebCompanionMaskAdapter::install(CaptureSources &sources)
{
    sources.webPrivacyMask = std::make_unique<WebCompanionMaskAdapter>();
}
