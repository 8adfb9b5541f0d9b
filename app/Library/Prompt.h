#pragma once

#include "Library/PromptMetadata.h"

#include <QString>

// One prompt: its index entry and the text of its PROMPT.md.
struct Prompt
{
    PromptMetadata metadata;
    QString body;

    const QString &id() const { return metadata.slug; }
    bool operator==(const Prompt &other) const = default;
};
