#pragma once

#include "Platform/DesktopApplication.h"
#include "Platform/FocusedElement.h"

#include <QString>

#include <optional>

// What the platform could read about the focus, before any redaction decision.
// element is set only when it belongs to application.
struct FocusReading
{
    std::optional<DesktopApplication> application;
    std::optional<QString> window;
    std::optional<QString> url;
    std::optional<FocusedElement> element;
    // The application was found on the accessibility bus. Many Linux
    // applications are not (Qt 5 without accessibility, Java, many Electron
    // builds, xterm): nothing of them can be read, not even a password field.
    bool onAccessibilityBus = false;

    bool operator==(const FocusReading &) const = default;
};
