#include "Skills/SecuritySeverity.h"

QString rawValue(SecuritySeverity severity)
{
    switch (severity) {
    case SecuritySeverity::notice:
        return QStringLiteral("notice");
    case SecuritySeverity::high:
        return QStringLiteral("high");
    case SecuritySeverity::critical:
        return QStringLiteral("critical");
    }
    return {};
}

std::optional<SecuritySeverity> securitySeverityFromRawValue(const QString &raw)
{
    for (const auto severity :
        { SecuritySeverity::notice, SecuritySeverity::high, SecuritySeverity::critical }) {
        if (rawValue(severity) == raw)
            return severity;
    }
    return std::nullopt;
}
