#pragma once

#include "Browser/ChromeNativeHostDiagnostic.h"

#include <QString>

#include <vector>

// Inspects everything a browser needs to start our host for the extension and
// says what is wrong and how to mend it. Changes nothing on disk.
namespace ChromeNativeHostDoctor {

// executablePath: the running Tandrel executable (the host is looked for beside it).
std::vector<ChromeNativeHostDiagnostic> run(const QString &extensionID, const QString &bundlePath,
                                            const QString &homeDirectory, const QString &executablePath);

} // namespace ChromeNativeHostDoctor
