#pragma once

#include "Platform/DesktopApplication.h"

#include <QString>

#include <optional>

// The window a click went to, as X had it at the press: the top-level window
// under the pointer, its client's application and title.
struct ClickTarget
{
    // The press hit the bare root window: the desktop, no application's control.
    bool onDesktop = false;
    // The top-level window (a child of the root, maybe a window manager's frame).
    quint32 window = 0;
    std::optional<DesktopApplication> application;
    std::optional<QString> title;
    // The same window was still under that point when the press was read;
    // otherwise the desktop changed since (the window closed, moved or was
    // covered) and what is there now cannot tell what was clicked.
    bool stillThere = false;

    // How a click on the desktop names its application.
    static QString desktopName() { return QStringLiteral("Desktop"); }

    bool operator==(const ClickTarget &) const = default;
};
