#include "Documents/SOPStepSourceKind.h"

#include <array>

QString rawValue(SOPStepSourceKind kind)
{
    switch (kind) {
    case SOPStepSourceKind::desktopClick:
        return QStringLiteral("desktopClick");
    case SOPStepSourceKind::webPin:
        return QStringLiteral("webPin");
    case SOPStepSourceKind::textEntry:
        return QStringLiteral("textEntry");
    case SOPStepSourceKind::manual:
        return QStringLiteral("manual");
    }
    return QStringLiteral("manual");
}

std::optional<SOPStepSourceKind> sopStepSourceKindFromRaw(const QString &raw)
{
    constexpr std::array kinds { SOPStepSourceKind::desktopClick, SOPStepSourceKind::webPin,
        SOPStepSourceKind::textEntry, SOPStepSourceKind::manual };
    for (const SOPStepSourceKind kind : kinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}
