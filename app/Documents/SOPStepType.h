#pragma once

#include <QString>

#include <array>
#include <optional>

// What a step is: something to do, or a remark shown as a quoted tip or warning.
enum class SOPStepType { action, tip, warning };

inline constexpr std::array<SOPStepType, 3> allSOPStepTypes { SOPStepType::action, SOPStepType::tip,
    SOPStepType::warning };

QString rawValue(SOPStepType type);
std::optional<SOPStepType> sopStepTypeFromRaw(const QString &raw);
