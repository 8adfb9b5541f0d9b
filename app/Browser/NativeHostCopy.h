#pragma once

#include <QString>

#include <optional>

// An AppImage runs from a temporary mount (<$TMPDIR or /tmp>/.mount_*) that
// disappears when it quits, so a manifest naming the host inside it would
// break. Such a host is copied to a stable place in the user's library and the
// copy is registered instead.
namespace NativeHostCopy {

// The path lies inside an AppImage's temporary mount.
bool isInsideTransientMount(const QString &path);
// <home>/.local/share/Tandrel/bin/tandrel-native-host
QString stablePath(const QString &homeDirectory);
// Whether the stable copy holds exactly the host's bytes and can be run.
bool isCurrent(const QString &hostPath, const QString &homeDirectory);
// The host path a manifest should name: the host itself, or for a host inside
// a temporary mount its stable copy (written, mode 0755, only when its bytes
// differ). Nothing when that copy could not be made.
std::optional<QString> registrablePath(const QString &hostPath, const QString &homeDirectory);

} // namespace NativeHostCopy
