#pragma once

#include "Browser/ChromeNativeHostDiagnostic.h"

#include <QString>

#include <vector>

// Inspects everything a browser needs to start our host for the extension and
// says what is wrong and how to mend it. Changes nothing on disk.
namespace ChromeNativeHostDoctor {

// What to do when the host runs from a temporary mount and could not be copied out.
inline constexpr const char *translocationAdvice
    = "Tandrel runs from a temporary AppImage mount that disappears when it quits, and its helper could not "
      "be copied to ~/.local/share/Tandrel/bin. Quit Tandrel, move Tandrel into ~/Applications or /opt, and "
      "reopen it.";

// executablePath: the running Tandrel executable (the host is looked for beside it).
std::vector<ChromeNativeHostDiagnostic> run(const QString &extensionID, const QString &bundlePath,
                                            const QString &homeDirectory, const QString &executablePath);

} // namespace ChromeNativeHostDoctor
