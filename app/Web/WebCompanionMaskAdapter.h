#pragma once

#include "Capture/CaptureSources.h"

// The capture's hold on the web companion's privacy mask. Until the user first
// opens the companion the mask only waits (the browser engine is not loaded
// for it) and the companion opens masked while a capture masks it; an "off"
// before the companion exists has nothing to unmask.
class WebCompanionMaskAdapter final : public WebCompanionPrivacyMask
{
public:
    void setPrivacyMask(State state) override;
    void whenShown(std::function<void()> shown) override;

    // Puts the adapter in place of the null mask, as the overlays are installed.
    static void install(CaptureSources &sources);
};
