#pragma once

#include "Permissions/PermissionProbe.h"

// A permission probe the widget tests script.
struct ShellTestProbe : PermissionProbe
{
    bool screen = false;
    bool a11y = false;
    bool input = false;
    bool mic = false;
    bool speechModel = false;
    int microphoneChecks = 0;

    bool screenCaptureAvailable() override { return screen; }
    bool accessibilityEnabled() override { return a11y; }
    bool inputEventsAvailable() override { return input; }
    bool microphonePresent() override
    {
        ++microphoneChecks;
        return mic;
    }
    bool speechModelInstalled() override { return speechModel; }
    bool enableAccessibility() override { return false; }
};
