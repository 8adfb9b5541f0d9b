#pragma once

#include "Documents/SOPStepSourceMetadata.h"
#include "Documents/SOPStepType.h"

#include <QJsonObject>
#include <QString>

#include <optional>

struct SOPStep
{
    QString id;
    SOPStepType type = SOPStepType::action;
    QString instruction;
    std::optional<QString> details;
    // Only included steps are published in sop.md.
    bool included = true;
    // Seconds from the start of the recording.
    std::optional<double> timecode;
    std::optional<QString> app;
    std::optional<QString> window;
    std::optional<QString> url;
    // Session-relative paths.
    std::optional<QString> originalScreenshotPath;
    std::optional<QString> focusedScreenshotPath;
    std::optional<QString> narration;
    SOPStepSourceMetadata source;

    QJsonObject toJson() const;
    static std::optional<SOPStep> fromJson(const QJsonObject &object);
    static SOPStep decode(const QJsonObject &object);

    bool operator==(const SOPStep &) const = default;
};
