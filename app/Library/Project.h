#pragma once

#include "Library/ProjectStep.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A named, ordered list of process steps; stored as <projects root>/<id>/project.json.
struct Project
{
    // "yyyyMMdd-HHmmss-<slug of the name>"; also the folder name.
    QString id;
    QString name;
    QDateTime createdAt;
    // Set by callers before they save; listings sort on it.
    QDateTime updatedAt;
    QList<ProjectStep> steps;

    bool operator==(const Project &other) const = default;

    std::optional<ProjectStep> step(const QString &id) const;
    // The steps in front of the first step with that id.
    QList<ProjectStep> earlierSteps(const QString &before) const;
    // True when a dependency of the step is not a complete step (or names no step).
    bool isBlocked(const QString &stepID) const;
    // Names of the steps the given one depends on, in dependsOn order.
    QStringList dependencyNames(const ProjectStep &step) const;

    QJsonObject toJson() const;
    static std::optional<Project> fromJson(const QJsonObject &object);
};

size_t qHash(const Project &project, size_t seed = 0) noexcept;
