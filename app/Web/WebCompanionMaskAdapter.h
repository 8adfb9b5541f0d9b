#pragma once

#include "Capture/CaptureSources.h"

// The capture's hold on the web companion's privacy mask. The companion and
// its web view are made at the first "on", not at launch; an "off" before
// then has nothing to unmask.
class WebCompanionMaskAdapter final : public WebCompanionPrivacyMask
{
public:
    void setPrivacyMask(State state) override;

    // Puts the adapter in place of the null mask, as the overlays are installed.
    static void install(CaptureSources &sources);
};
