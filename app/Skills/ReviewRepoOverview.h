#pragma once

#include "Skills/InstallTargetKind.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A readable summary of a reviewed package: its documents, the skill's
// declared name, hint lines and the agent tools it mentions.
struct ReviewRepoOverview
{
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> primaryDocPath;
    QString primaryDocPreview;
    std::optional<QString> skillName;
    std::optional<QString> skillDescription;
    // Why the skill's front matter is not valid YAML; the two values above
    // then come from its lines as written.
    std::optional<QString> frontmatterProblem;
    QStringList skillFilePaths;
    QStringList readmePaths;
    QStringList installHints;
    QStringList usageHints;
    QStringList triggerHints;
    QStringList dependencyManifests;
    QList<InstallTargetKind> detectedTargets;
    qint64 fileCount = 0;

    bool operator==(const ReviewRepoOverview &other) const = default;

    QJsonObject toJson() const;
    // The optional fields may be missing; every other key is required.
    static std::optional<ReviewRepoOverview> fromJson(const QJsonObject &object);
};
