#pragma once

#include "UI/Shell/CaptureStatus.h"
#include "UI/Shell/MenuBarItem.h"

#include <vector>

// The capture menu (tray icon menu, and the same menu in the main window) as
// rows worked out from the capture state: a countdown, recording or idle
// section, then "Open Tandrel" and "Quit".
namespace MenuBarContent {

std::vector<MenuBarItem> items(const CaptureStatus &status);

// The status line of the recording section.
QString menuStatus(const CaptureStatus &status);

// The symbol name of the tray icon.
QString menuBarIcon(const CaptureStatus &status);

} // namespace MenuBarContent
