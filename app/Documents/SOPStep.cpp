#include "Documents/SOPStep.h"

#include "Core/RecordFields.h"
#include "Documents/DocumentDecodingError.h"

namespace {

void insertOptional(QJsonObject &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

} // namespace

QJsonObject SOPStep::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("type"), rawValue(type));
    object.insert(QStringLiteral("instruction"), instruction);
    insertOptional(object, "details", details);
    object.insert(QStringLiteral("included"), included);
    if (timecode)
        object.insert(QStringLiteral("timecode"), *timecode);
    insertOptional(object, "app", app);
    insertOptional(object, "window", window);
    insertOptional(object, "url", url);
    insertOptional(object, "originalScreenshotPath", originalScreenshotPath);
    insertOptional(object, "focusedScreenshotPath", focusedScreenshotPath);
    insertOptional(object, "narration", narration);
    object.insert(QStringLiteral("source"), source.toJson());
    return object;
}

SOPStep SOPStep::decode(const QJsonObject &object)
{
    using namespace RecordFields;
    SOPStep step;
    QString rawType;
    QJsonObject source;
    RecordFieldFailure failure;
    if (!readString(object, QStringLiteral("id"), step.id, &failure)
        || !readString(object, QStringLiteral("type"), rawType, &failure))
        throw DocumentDecodingError(failure);
    const auto type = sopStepTypeFromRaw(rawType);
    if (!type)
        throw DocumentDecodingError(
            QStringLiteral("The data couldn't be read because \"%1\" is not a step type.").arg(rawType));
    step.type = *type;
    if (!readString(object, QStringLiteral("instruction"), step.instruction, &failure)
        || !readOptionalString(object, QStringLiteral("details"), step.details, &failure)
        || !readBool(object, QStringLiteral("included"), step.included, &failure)
        || !readOptionalDouble(object, QStringLiteral("timecode"), step.timecode, &failure)
        || !readOptionalString(object, QStringLiteral("app"), step.app, &failure)
        || !readOptionalString(object, QStringLiteral("window"), step.window, &failure)
        || !readOptionalString(object, QStringLiteral("url"), step.url, &failure)
        || !readOptionalString(
            object, QStringLiteral("originalScreenshotPath"), step.originalScreenshotPath, &failure)
        || !readOptionalString(
            object, QStringLiteral("focusedScreenshotPath"), step.focusedScreenshotPath, &failure)
        || !readOptionalString(object, QStringLiteral("narration"), step.narration, &failure)
        || !readObject(object, QStringLiteral("source"), source, &failure))
        throw DocumentDecodingError(failure);
    step.source = SOPStepSourceMetadata::decode(source);
    return step;
}

std::optional<SOPStep> SOPStep::fromJson(const QJsonObject &object)
{
    try {
        return decode(object);
    } catch (const DocumentDecodingError &) {
        return std::nullopt;
    }
}
