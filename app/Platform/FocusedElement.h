#pragma once

#include <QString>

#include <optional>

// The focused accessible element as the focus inspector read it: role and
// label only, never its value or text.
struct FocusedElement
{
    std::optional<QString> role;
    std::optional<QString> label;
    // Always known when the element could be read: true for password fields.
    bool isSecure = false;

    bool operator==(const FocusedElement &) const = default;
};
