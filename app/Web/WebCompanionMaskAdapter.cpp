#include "Web/WebCompanionMaskAdapter.h"

#include "Session/TandrelLog.h"
#include "Web/WebCompanionController.h"

void WebCompanionMaskAdapter::setPrivacyMask(State state)
{
    if (state == State::off && !WebCompanionController::hasShared())
        return;
    if (const QString reason = WebCompanionController::unavailableReason(); !reason.isEmpty()) {
        // Told once: every capture start would say it again.
        static bool told = false;
        if (!told)
            TandrelLog::line(reason);
        told = true;
        return;
    }
    WebCompanionController::shared().setPrivacyMask(state);
}

void WebCompanionMaskAdapter::install(CaptureSources &sources)
{
    sources.webPrivacyMask = std::make_unique<WebCompanionMaskAdapter>();
}
