#pragma once

#include <QHashFunctions>
#include <QString>

// One step of one project, for the attach and dependency sheets.
struct StepRequest
{
    QString projectID;
    QString stepID;

    QString id() const { return projectID + QLatin1Char(':') + stepID; }
    bool operator==(const StepRequest &other) const = default;
};

inline size_t qHash(const StepRequest &request, size_t seed = 0) noexcept
{
    return qHashMulti(seed, request.projectID, request.stepID);
}
