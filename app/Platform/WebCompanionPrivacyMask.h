#pragma once

// The in-app web companion's privacy mask (installed by the web companion).
class WebCompanionPrivacyMask
{
public:
    enum class State { off, on };

    virtual ~WebCompanionPrivacyMask() = default;
    // Pushes the state into the loaded page and resets its user scripts.
    virtual void setPrivacyMask(State state) = 0;
};
