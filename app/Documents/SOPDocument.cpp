#include "Documents/SOPDocument.h"

#include "Core/RecordFields.h"
#include "Core/TandrelJson.h"
#include "Documents/DocumentDecodingError.h"

#include <QJsonArray>

qsizetype SOPDocument::indexOfStep(const QString &id) const
{
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (steps[i].id == id)
            return i;
    }
    return -1;
}

bool SOPDocument::moveStep(const QString &id, qint64 offset)
{
    const qsizetype from = indexOfStep(id);
    if (from < 0)
        return false;
    const qint64 count = steps.size();
    // Checked without forming from + offset, which could overflow.
    if (offset >= 0 ? offset >= count - from : offset < -static_cast<qint64>(from))
        return false;
    const qsizetype target = from + static_cast<qsizetype>(offset);
    steps.swapItemsAt(from, target);
    return true;
}

std::optional<QString> SOPDocument::duplicateStep(const QString &id, const QString &newID)
{
    if (indexOfStep(newID) >= 0)
        return std::nullopt;
    const qsizetype index = indexOfStep(id);
    if (index < 0)
        return std::nullopt;
    SOPStep copy = steps[index];
    copy.id = newID;
    steps.insert(index + 1, copy);
    return newID;
}

std::optional<QString> SOPDocument::addManualStep(const std::optional<QString> &after, const QString &newID)
{
    if (indexOfStep(newID) >= 0)
        return std::nullopt;
    SOPStep step;
    step.id = newID;
    step.type = SOPStepType::action;
    step.instruction = QStringLiteral("New step");
    step.included = true;
    step.source.kind = SOPStepSourceKind::manual;
    const qsizetype anchor = after ? indexOfStep(*after) : -1;
    if (anchor < 0)
        steps.append(step);
    else
        steps.insert(anchor + 1, step);
    return newID;
}

std::optional<QString> SOPDocument::deleteStep(const QString &id)
{
    const qsizetype index = indexOfStep(id);
    if (index < 0)
        return std::nullopt;
    steps.removeAt(index);
    if (steps.isEmpty())
        return std::nullopt;
    return steps[std::min(index, steps.size() - 1)].id;
}

bool SOPDocument::setStepIncluded(const QString &id, bool included)
{
    const qsizetype index = indexOfStep(id);
    if (index < 0)
        return false;
    steps[index].included = included;
    return true;
}

QJsonObject SOPDocument::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("schema"), schema);
    object.insert(QStringLiteral("sessionID"), sessionID);
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("purpose"), purpose);
    object.insert(QStringLiteral("prerequisites"), QJsonArray::fromStringList(prerequisites));
    object.insert(QStringLiteral("completionCriteria"), QJsonArray::fromStringList(completionCriteria));
    object.insert(QStringLiteral("notes"), QJsonArray::fromStringList(notes));
    object.insert(QStringLiteral("createdAt"), TandrelJson::formatDate(createdAt));
    object.insert(QStringLiteral("updatedAt"), TandrelJson::formatDate(updatedAt));
    QJsonArray stepArray;
    for (const SOPStep &step : steps)
        stepArray.append(step.toJson());
    object.insert(QStringLiteral("steps"), stepArray);
    object.insert(QStringLiteral("sourceMedia"), sourceMedia.toJson());
    return object;
}

SOPDocument SOPDocument::decode(const QJsonObject &object)
{
    using namespace RecordFields;
    SOPDocument document;
    QList<QJsonObject> steps;
    QJsonObject sourceMedia;
    RecordFieldFailure failure;
    if (!readInteger(object, QStringLiteral("schema"), document.schema, &failure)
        || !readString(object, QStringLiteral("sessionID"), document.sessionID, &failure)
        || !readString(object, QStringLiteral("title"), document.title, &failure)
        || !readString(object, QStringLiteral("purpose"), document.purpose, &failure)
        || !readStringList(object, QStringLiteral("prerequisites"), document.prerequisites, &failure)
        || !readStringList(
            object, QStringLiteral("completionCriteria"), document.completionCriteria, &failure)
        || !readStringList(object, QStringLiteral("notes"), document.notes, &failure)
        || !readDate(object, QStringLiteral("createdAt"), document.createdAt, &failure)
        || !readDate(object, QStringLiteral("updatedAt"), document.updatedAt, &failure)
        || !readObjectList(object, QStringLiteral("steps"), steps, &failure))
        throw DocumentDecodingError(failure);
    for (const QJsonObject &step : steps)
        document.steps.append(SOPStep::decode(step));
    if (!readObject(object, QStringLiteral("sourceMedia"), sourceMedia, &failure))
        throw DocumentDecodingError(failure);
    document.sourceMedia = SOPSourceMedia::decode(sourceMedia);
    return document;
}

std::optional<SOPDocument> SOPDocument::fromJson(const QJsonObject &object)
{
    try {
        return decode(object);
    } catch (const DocumentDecodingError &) {
        return std::nullopt;
    }
}
