#include "Library/Project.h"

#include "Core/RecordFields.h"
#include "Core/TandrelJson.h"

#include <QJsonArray>
#include <QSet>

namespace {

std::optional<QStringList> stringArray(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        strings << element.toString();
    }
    return strings;
}

} // namespace

QJsonObject ProjectStep::toJson() const
{
    QJsonObject object{
        {QStringLiteral("dependsOn"), QJsonArray::fromStringList(dependsOn)},
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("status"), rawValue(status)},
    };
    if (sessionId)
        object.insert(QStringLiteral("sessionId"), *sessionId);
    return object;
}

std::optional<ProjectStep> ProjectStep::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    ProjectStep step;
    QString statusText;
    if (!readString(object, QStringLiteral("id"), step.id) || !readString(object, QStringLiteral("name"), step.name)
        || !readOptionalString(object, QStringLiteral("sessionId"), step.sessionId)
        || !readString(object, QStringLiteral("status"), statusText))
        return std::nullopt;
    const auto status = projectStepStatusFromRawValue(statusText);
    const auto dependsOn = stringArray(object.value(QStringLiteral("dependsOn")));
    if (!status || !dependsOn)
        return std::nullopt;
    step.status = *status;
    step.dependsOn = *dependsOn;
    return step;
}

size_t qHash(const ProjectStep &step, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, step.id);
    seed = combine(seed, step.name);
    seed = combine(seed, step.sessionId.has_value());
    if (step.sessionId)
        seed = combine(seed, *step.sessionId);
    seed = combine(seed, static_cast<int>(step.status));
    for (const QString &dependency : step.dependsOn)
        seed = combine(seed, dependency);
    return seed;
}

std::optional<ProjectStep> Project::step(const QString &stepID) const
{
    for (const ProjectStep &candidate : steps) {
        if (candidate.id == stepID)
            return candidate;
    }
    return std::nullopt;
}

QList<ProjectStep> Project::earlierSteps(const QString &before) const
{
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (steps.at(i).id == before)
            return steps.mid(0, i);
    }
    return {};
}

bool Project::isBlocked(const QString &stepID) const
{
    const auto found = step(stepID);
    if (!found)
        return false;
    QSet<QString> complete;
    for (const ProjectStep &candidate : steps) {
        if (candidate.status == ProjectStepStatus::complete)
            complete.insert(candidate.id);
    }
    for (const QString &dependency : found->dependsOn) {
        if (!complete.contains(dependency))
            return true;
    }
    return false;
}

QStringList Project::dependencyNames(const ProjectStep &of) const
{
    QStringList names;
    for (const QString &dependency : of.dependsOn) {
        if (const auto named = step(dependency))
            names << named->name;
    }
    return names;
}

QJsonObject Project::toJson() const
{
    QJsonArray stepArray;
    for (const ProjectStep &each : steps)
        stepArray.append(each.toJson());
    return QJsonObject{
        {QStringLiteral("createdAt"), TandrelJson::formatDate(createdAt)},
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("steps"), stepArray},
        {QStringLiteral("updatedAt"), TandrelJson::formatDate(updatedAt)},
    };
}

std::optional<Project> Project::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    Project project;
    if (!readString(object, QStringLiteral("id"), project.id)
        || !readString(object, QStringLiteral("name"), project.name)
        || !readDate(object, QStringLiteral("createdAt"), project.createdAt)
        || !readDate(object, QStringLiteral("updatedAt"), project.updatedAt))
        return std::nullopt;
    const QJsonValue stepsValue = object.value(QStringLiteral("steps"));
    if (!stepsValue.isArray())
        return std::nullopt;
    for (const QJsonValue &element : stepsValue.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        auto parsed = ProjectStep::fromJson(element.toObject());
        if (!parsed)
            return std::nullopt;
        project.steps.append(std::move(*parsed));
    }
    return project;
}

size_t qHash(const Project &project, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, project.id);
    seed = combine(seed, project.name);
    seed = combine(seed, project.createdAt);
    seed = combine(seed, project.updatedAt);
    for (const ProjectStep &step : project.steps)
        seed = combine(seed, qHash(step));
    return seed;
}
