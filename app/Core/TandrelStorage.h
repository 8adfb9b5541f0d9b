#pragma once

#include <QString>

#include <optional>

// The library folder every store derives its folder from. Recomputed on each
// access so that setting overrideRoot takes effect at once.
namespace TandrelStorage {

// When set, the storage root exactly (nothing appended). Tests set it; the
// application never does.
void setOverrideRoot(std::optional<QString> root);
std::optional<QString> overrideRoot();

// The override, else $XDG_DATA_HOME (default ~/.local/share) + "/Tandrel".
// Creates nothing.
QString root();

// root()/name, created (private, with the root) on every access; a creation
// failure is ignored and the path returned all the same.
QString subRoot(const QString &name);

// The default library folder, ignoring any override: the socket folder lives
// under it ($HOME/.local/share/Tandrel/run) so the browser-started host finds it.
QString defaultRootIgnoringOverride();

} // namespace TandrelStorage
