#pragma once

#include "Library/PromptMetadata.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

// The prompt library's index, <prompts root>/library.json.
struct PromptLibrary
{
    QList<PromptMetadata> prompts;
    // Collection names in the order they were added.
    QStringList collections;

    bool operator==(const PromptLibrary &other) const = default;

    static PromptLibrary empty() { return {}; }
    // Every tag once, in first-met order.
    QStringList allTags() const;

    QJsonObject toJson() const;
    // All or nothing: one undecodable entry fails the whole index.
    static std::optional<PromptLibrary> fromJson(const QJsonObject &object);
};
