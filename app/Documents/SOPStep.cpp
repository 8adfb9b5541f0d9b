#include "Documents/SOPStep.h"

#include "Documents/StrictJson.h"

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
    using namespace StrictJson;
    SOPStep step;
    step.id = requiredString(object, QStringLiteral("id"));
    const QString rawType = requiredString(object, QStringLiteral("type"));
    const auto type = sopStepTypeFromRaw(rawType);
    if (!type)
        fail(QStringLiteral("The data couldn't be read because \"%1\" is not a step type.").arg(rawType));
    step.type = *type;
    step.instruction = requiredString(object, QStringLiteral("instruction"));
    step.details = optionalString(object, QStringLiteral("details"));
    step.included = requiredBool(object, QStringLiteral("included"));
    step.timecode = optionalDouble(object, QStringLiteral("timecode"));
    step.app = optionalString(object, QStringLiteral("app"));
    step.window = optionalString(object, QStringLiteral("window"));
    step.url = optionalString(object, QStringLiteral("url"));
    step.originalScreenshotPath = optionalString(object, QStringLiteral("originalScreenshotPath"));
    step.focusedScreenshotPath = optionalString(object, QStringLiteral("focusedScreenshotPath"));
    step.narration = optionalString(object, QStringLiteral("narration"));
    step.source = SOPStepSourceMetadata::decode(requiredObject(object, QStringLiteral("source")));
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
