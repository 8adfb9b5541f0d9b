#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Whether Tandrel runs from a stable install location. The "bundle" is the
// AppImage file when the AppImage runtime set $APPIMAGE; a bare executable (a
// build folder, a distribution package) never asks to be installed.
namespace AppInstallation {

inline constexpr auto revealInFilesTitle = "Reveal in Files";

// The running AppImage file, when there is one.
std::optional<QString> bundlePath();

// True when the AppImage must first be moved into ~/Applications or /opt.
// Worked out anew on every call.
bool needsInstallation();
// The same rule on explicit inputs (bundle path, home folder).
bool needsInstallation(const std::optional<QString> &bundle, const QString &home);

// The accepted install folders, in order: ~/Applications, /opt.
QStringList installFolders(const QString &home);

// Shows the running AppImage in the file manager (freedesktop FileManager1,
// falling back to opening its folder), then opens ~/Applications so the user
// can drag it there.
void revealInFiles();

} // namespace AppInstallation
