#pragma once

#include "Documents/ReviewBriefBuilder.h"
#include "Platform/BrowserCompanionServices.h"
#include "Platform/ClickRingPresenter.h"
#include "Platform/CountdownPresenter.h"
#include "Platform/PlatformCaptureSources.h"
#include "Platform/WebCompanionPrivacyMask.h"

#include <memory>

// Everything a capture coordinator drives, one implementation per role: the
// platform's sources, then the presenters, the companion and the documents.
// Built by makeCaptureSources(); the UI replaces the presenters before handing
// the bundle to the coordinator; tests fill it with scripted fakes.
struct CaptureSources : PlatformCaptureSources
{
    std::unique_ptr<ClickRingPresenter> clickRing;
    std::unique_ptr<CountdownPresenter> countdown;
    std::unique_ptr<BrowserCompanionServices> browserCompanion;
    std::unique_ptr<WebCompanionPrivacyMask> webPrivacyMask;
    std::unique_ptr<ReviewBriefBuilder> reviewBriefs;
};
