#pragma once

#include "Library/Skill.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// Unsaved skill editor edits kept when Tandrel ended without a chance to
// ask about them: the skill draft (metadata and SKILL.md) and, when one was
// being edited, the text of one other package file.
struct SkillDraftRecovery
{
    struct FileDraft
    {
        QString relativePath;
        QString text;

        bool operator==(const FileDraft &) const = default;
    };

    qint64 schema = 1;
    QDateTime recoveredAt;
    Skill skill;
    // Set when the skill draft itself had edits.
    bool skillEdited = false;
    std::optional<FileDraft> file;

    bool operator==(const SkillDraftRecovery &) const = default;

    QJsonObject toJson() const;
    // schema 1, recoveredAt and a skill with its slug and body are required.
    static std::optional<SkillDraftRecovery> fromJson(const QJsonObject &object);
};
