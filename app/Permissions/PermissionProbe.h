#pragma once

#include "Platform/SoundServerState.h"

// What the permissions model reads from the system. None of these ever asks
// the user; the Linux implementation checks what capture really needs, and
// tests install a scripted one.
class PermissionProbe
{
public:
    virtual ~PermissionProbe() = default;

    // An X11 display is reachable (x11grab and the click screenshots use it).
    virtual bool screenCaptureAvailable() = 0;
    // The AT-SPI bus reports accessibility enabled, so toolkits expose their trees.
    virtual bool accessibilityEnabled() = 0;
    // The display offers XInput2 raw events (clicks and keys).
    virtual bool inputEventsAvailable() = 0;
    // At least one audio input source exists.
    virtual bool microphonePresent() = 0;
    // Whether a sound server can be recorded from: what a missing microphone
    // comes from when there is none. Running where the probe cannot tell.
    virtual SoundServerState soundServer() { return SoundServerState::running; }
    // The on-device speech model is installed.
    virtual bool speechModelInstalled() = 0;

    // Asks the AT-SPI bus to turn accessibility on; false when the bus did not take it.
    virtual bool enableAccessibility() = 0;
};
