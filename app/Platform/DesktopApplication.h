#pragma once

#include <QString>

#include <optional>

// An application as the X11 desktop shows it: display name, desktop-file id
// (without ".desktop"), the two WM_CLASS strings and its process id.
struct DesktopApplication
{
    std::optional<QString> name;
    std::optional<QString> desktopId;
    std::optional<QString> wmClassInstance;
    std::optional<QString> wmClassName;
    qint64 pid = 0; // 0 when the window does not say

    bool operator==(const DesktopApplication &) const = default;
};
