#pragma once

#include <QString>

#include <optional>

// Where a step came from: the recording's evidence or the editor.
enum class SOPStepSourceKind { desktopClick, webPin, textEntry, manual };

QString rawValue(SOPStepSourceKind kind);
std::optional<SOPStepSourceKind> sopStepSourceKindFromRaw(const QString &raw);
