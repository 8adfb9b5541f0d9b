#pragma once

#include <QString>

// Version strings as the appcast and the build carry them: dot-separated
// numbers ("0.10.2"), optionally followed by a pre-release tag after "-"
// ("1.0.0-beta2"), which sorts before the plain release.
namespace UpdateVersion {

// Negative when a < b, 0 when equal, positive when a > b. Missing numeric
// parts count as 0 ("1.2" == "1.2.0"); a non-numeric part compares as text.
int compare(const QString &a, const QString &b);

} // namespace UpdateVersion
