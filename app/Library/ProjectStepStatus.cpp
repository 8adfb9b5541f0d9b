#include "Library/ProjectStepStatus.h"

QString rawValue(ProjectStepStatus status)
{
    switch (status) {
    case ProjectStepStatus::notStarted: return QStringLiteral("not_started");
    case ProjectStepStatus::draft: return QStringLiteral("draft");
    case ProjectStepStatus::complete: return QStringLiteral("complete");
    }
    return QStringLiteral("not_started");
}

QList<ProjectStepStatus> allProjectStepStatuses()
{
    return {ProjectStepStatus::notStarted, ProjectStepStatus::draft, ProjectStepStatus::complete};
}

std::optional<ProjectStepStatus> projectStepStatusFromRawValue(const QString &raw)
{
    for (const ProjectStepStatus status : allProjectStepStatuses()) {
        if (rawValue(status) == raw)
            return status;
    }
    return std::nullopt;
}
