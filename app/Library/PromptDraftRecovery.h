#pragma once

#include "Library/Prompt.h"

#include <QDateTime>
#include <QJsonObject>

#include <optional>

// Unsaved prompt editor edits kept when Tandrel ended without a chance to ask
// about them: the whole prompt draft (metadata and PROMPT.md text).
struct PromptDraftRecovery
{
    qint64 schema = 1;
    QDateTime recoveredAt;
    Prompt prompt;

    bool operator==(const PromptDraftRecovery &) const = default;

    QJsonObject toJson() const;
    // schema 1, recoveredAt and a prompt with its slug and body are required.
    static std::optional<PromptDraftRecovery> fromJson(const QJsonObject &object);
};
