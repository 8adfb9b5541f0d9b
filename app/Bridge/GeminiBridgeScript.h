#pragma once

#include <QString>

#include <optional>

// The Gemini bridge script shipped inside the application. Launch scripts run
// only this copy, written out to the user's cache folder, never a script that
// happens to lie in a session or library folder.
namespace GeminiBridgeScript {

// Writes the bundled script to ~/.cache/Tandrel/bridge/gemini_bridge.py (folder
// 0700) and returns its path; nothing when it cannot be written.
std::optional<QString> installedPath();

} // namespace GeminiBridgeScript
