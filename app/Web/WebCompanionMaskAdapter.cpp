#include "Web/WebCompanionMaskAdapter.h"

#include "Web/WebCompanionController.h"

void WebCompanionMaskAdapter::setPrivacyMask(State state)
{
    if (state == State::off && !WebCompanionController::hasShared())
        return;
    WebCompanionController::shared().setPrivacyMask(state);
}

void WebCompanionMaskAdapter::install(CaptureSources &sources)
{
    sources.webPrivacyMask = std::make_unique<WebCompanionMaskAdapter>();
}
