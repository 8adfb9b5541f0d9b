#pragma once

#include <QHashFunctions>
#include <QString>

// What a new recording is attached to: one step of a project, or nothing.
struct RecordingTarget
{
    enum class Kind { projectStep, standalone };

    Kind kind = Kind::standalone;
    // Only meaningful for projectStep.
    QString projectID;
    QString stepID;

    static RecordingTarget projectStep(QString projectID, QString stepID)
    {
        return RecordingTarget{Kind::projectStep, std::move(projectID), std::move(stepID)};
    }
    static RecordingTarget standalone() { return RecordingTarget{}; }
    bool isStandalone() const { return kind == Kind::standalone; }

    bool operator==(const RecordingTarget &other) const
    {
        if (kind != other.kind)
            return false;
        return kind == Kind::standalone || (projectID == other.projectID && stepID == other.stepID);
    }
};

inline size_t qHash(const RecordingTarget &target, size_t seed = 0) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, static_cast<int>(target.kind));
    if (target.kind == RecordingTarget::Kind::projectStep) {
        seed = combine(seed, target.projectID);
        seed = combine(seed, target.stepID);
    }
    return seed;
}
