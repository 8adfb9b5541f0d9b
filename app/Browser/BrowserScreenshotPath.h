#pragma once

#include <QString>

#include <optional>

// A pin's screenshot path is kept only when it names a file Tandrel itself
// wrote: relative to the session folder, inside its "browser/" or "pins/"
// folder, without "." or ".." components, empty components or control
// characters, and a regular file reached through real folders, no link on the
// way. Anything else a page or client sends is not a screenshot of ours.
namespace BrowserScreenshotPath {

std::optional<QString> admitted(const QString &sessionFolder, const QString &candidate);

} // namespace BrowserScreenshotPath
