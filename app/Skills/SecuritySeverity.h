#pragma once

#include <QString>

#include <optional>

// How bad one scanner hit is; declared from lowest to highest, so the enum's
// own ordering is the rank (notice < high < critical). Stored as the case name.
enum class SecuritySeverity { notice, high, critical };

QString rawValue(SecuritySeverity severity);
std::optional<SecuritySeverity> securitySeverityFromRawValue(const QString &raw);
