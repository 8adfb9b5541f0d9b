#pragma once

#include "Library/ProjectStepStatus.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One step of a project, optionally linked to a recorded session.
struct ProjectStep
{
    QString id;
    QString name;
    std::optional<QString> sessionId;
    ProjectStepStatus status = ProjectStepStatus::notStarted;
    // Ids of the steps this one waits for, in the order given.
    QStringList dependsOn;

    bool operator==(const ProjectStep &other) const = default;

    QJsonObject toJson() const;
    static std::optional<ProjectStep> fromJson(const QJsonObject &object);
};

size_t qHash(const ProjectStep &step, size_t seed = 0) noexcept;
