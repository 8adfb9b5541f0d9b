#pragma once

#include <QList>
#include <QString>

#include <optional>

// Progress of a project step; stored as "not_started", "draft" or "complete".
enum class ProjectStepStatus { notStarted, draft, complete };

QString rawValue(ProjectStepStatus status);
std::optional<ProjectStepStatus> projectStepStatusFromRawValue(const QString &raw);
QList<ProjectStepStatus> allProjectStepStatuses();
