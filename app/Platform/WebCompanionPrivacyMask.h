#pragma once

#include <functional>

// The in-app web companion's privacy mask (installed by the web companion).
class WebCompanionPrivacyMask
{
public:
    enum class State { off, on };

    virtual ~WebCompanionPrivacyMask() = default;
    // Pushes the state into the loaded page and resets its user scripts.
    virtual void setPrivacyMask(State state) = 0;
    // Calls `shown` on the main thread once the state last set is what the
    // screen shows: a screen recording started after it shows no secret field
    // in clear. At once where no page is on screen; otherwise once the page
    // and its frames have drawn themselves masked, or after a time-out.
    virtual void whenShown(std::function<void()> shown) { shown(); }
};
