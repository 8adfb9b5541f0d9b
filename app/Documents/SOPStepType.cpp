#include "Documents/SOPStepType.h"

QString rawValue(SOPStepType type)
{
    switch (type) {
    case SOPStepType::action:
        return QStringLiteral("action");
    case SOPStepType::tip:
        return QStringLiteral("tip");
    case SOPStepType::warning:
        return QStringLiteral("warning");
    }
    return QStringLiteral("action");
}

std::optional<SOPStepType> sopStepTypeFromRaw(const QString &raw)
{
    for (const SOPStepType type : allSOPStepTypes) {
        if (rawValue(type) == raw)
            return type;
    }
    return std::nullopt;
}
