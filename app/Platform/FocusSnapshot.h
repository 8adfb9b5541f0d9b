#pragma once

#include "Library/KeyRedactionReason.h"
#include "Platform/FocusedElement.h"

#include <QString>

#include <optional>

// The context of one input: frontmost application, its focused window, the
// page address shown there, and the focused element. Each piece that could
// not be read is absent.
struct FocusSnapshot
{
    std::optional<QString> app;
    std::optional<QString> window;
    std::optional<QString> url;
    std::optional<FocusedElement> ax;
    // Key names typed now must be replaced by the redaction marker.
    bool shouldRedactKeys = false;
    // The application is not on the accessibility bus, so its keys are hidden
    // whatever field they go to.
    bool applicationInaccessible = false;
    // Why keys are hidden, when shouldRedactKeys and the reason is known.
    std::optional<KeyRedactionReason> redactionReason = std::nullopt;

    bool operator==(const FocusSnapshot &) const = default;
};
