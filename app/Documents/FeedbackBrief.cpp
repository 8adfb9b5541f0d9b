#include "Documents/FeedbackBrief.h"

#include "Documents/StrictJson.h"
#include "Session/TandrelJson.h"

#include <QJsonArray>

namespace {

void insertOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}

std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        StrictJson::fail(
            QStringLiteral("The data couldn't be read because \"%1\" is not an object.").arg(key));
    return value.toObject();
}

} // namespace

QJsonObject BriefEnvironment::toJson() const
{
    QJsonObject object;
    insertOptional(object, QStringLiteral("viewport"), viewport);
    insertOptional(object, QStringLiteral("theme"), theme);
    insertOptional(object, QStringLiteral("device"), device);
    return object;
}

BriefEnvironment BriefEnvironment::decode(const QJsonObject &object)
{
    using namespace StrictJson;
    BriefEnvironment environment;
    environment.viewport = optionalString(object, QStringLiteral("viewport"));
    environment.theme = optionalString(object, QStringLiteral("theme"));
    environment.device = optionalString(object, QStringLiteral("device"));
    return environment;
}

QJsonObject BriefBinding::toJson() const
{
    QJsonObject object;
    if (pinIndex)
        object.insert(QStringLiteral("pinIndex"), *pinIndex);
    insertOptional(object, QStringLiteral("selector"), selector);
    insertOptional(object, QStringLiteral("sourceURL"), sourceURL);
    insertOptional(object, QStringLiteral("focusImage"), focusImage);
    insertOptional(object, QStringLiteral("fullScreenshot"), fullScreenshot);
    insertOptional(object, QStringLiteral("visibleText"), visibleText);
    object.insert(QStringLiteral("relevantStyles"), QJsonArray::fromStringList(relevantStyles));
    return object;
}

BriefBinding BriefBinding::decode(const QJsonObject &object)
{
    using namespace StrictJson;
    BriefBinding binding;
    binding.pinIndex = optionalInteger(object, QStringLiteral("pinIndex"));
    binding.selector = optionalString(object, QStringLiteral("selector"));
    binding.sourceURL = optionalString(object, QStringLiteral("sourceURL"));
    binding.focusImage = optionalString(object, QStringLiteral("focusImage"));
    binding.fullScreenshot = optionalString(object, QStringLiteral("fullScreenshot"));
    binding.visibleText = optionalString(object, QStringLiteral("visibleText"));
    binding.relevantStyles = requiredStringList(object, QStringLiteral("relevantStyles"));
    return binding;
}

QJsonObject FeedbackBriefItem::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("tag"), BriefTags::rawValue(tag));
    object.insert(QStringLiteral("confidence"), BriefConfidences::rawValue(confidence));
    object.insert(QStringLiteral("text"), text);
    if (stepIndex)
        object.insert(QStringLiteral("stepIndex"), *stepIndex);
    insertOptional(object, QStringLiteral("timecode"), timecode);
    if (binding)
        object.insert(QStringLiteral("binding"), binding->toJson());
    return object;
}

FeedbackBriefItem FeedbackBriefItem::decode(const QJsonObject &object)
{
    using namespace StrictJson;
    FeedbackBriefItem item;
    item.id = requiredString(object, QStringLiteral("id"));
    const auto tag = BriefTags::fromRawValue(requiredString(object, QStringLiteral("tag")));
    if (!tag)
        fail(QStringLiteral("The data couldn't be read because \"tag\" holds an unknown value."));
    item.tag = *tag;
    const auto confidence
        = BriefConfidences::fromRawValue(requiredString(object, QStringLiteral("confidence")));
    if (!confidence)
        fail(QStringLiteral("The data couldn't be read because \"confidence\" holds an unknown value."));
    item.confidence = *confidence;
    item.text = requiredString(object, QStringLiteral("text"));
    item.stepIndex = optionalInteger(object, QStringLiteral("stepIndex"));
    item.timecode = optionalString(object, QStringLiteral("timecode"));
    if (const auto binding = optionalObject(object, QStringLiteral("binding")))
        item.binding = BriefBinding::decode(*binding);
    return item;
}

QString FeedbackBrief::rawValue(Source source)
{
    return source == Source::skeleton ? QStringLiteral("skeleton") : QStringLiteral("llm");
}

std::optional<FeedbackBrief::Source> FeedbackBrief::sourceFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("skeleton"))
        return Source::skeleton;
    if (raw == QLatin1String("llm"))
        return Source::llm;
    return std::nullopt;
}

QJsonObject FeedbackBrief::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("source"), rawValue(source));
    object.insert(QStringLiteral("sessionType"), BriefSessionTypes::rawValue(sessionType));
    insertOptional(object, QStringLiteral("targetArtifact"), targetArtifact);
    if (environment)
        object.insert(QStringLiteral("environment"), environment->toJson());
    QJsonArray array;
    for (const FeedbackBriefItem &item : items)
        array.append(item.toJson());
    object.insert(QStringLiteral("items"), array);
    return object;
}

FeedbackBrief FeedbackBrief::decode(const QJsonObject &object)
{
    using namespace StrictJson;
    FeedbackBrief brief;
    const auto source = sourceFromRawValue(requiredString(object, QStringLiteral("source")));
    if (!source)
        fail(QStringLiteral("The data couldn't be read because \"source\" holds an unknown value."));
    brief.source = *source;
    const auto type = BriefSessionTypes::fromRawValue(requiredString(object, QStringLiteral("sessionType")));
    if (!type)
        fail(QStringLiteral("The data couldn't be read because \"sessionType\" holds an unknown value."));
    brief.sessionType = *type;
    brief.targetArtifact = optionalString(object, QStringLiteral("targetArtifact"));
    if (const auto environment = optionalObject(object, QStringLiteral("environment")))
        brief.environment = BriefEnvironment::decode(*environment);
    for (const QJsonValue &element : requiredArray(object, QStringLiteral("items")))
        brief.items.append(FeedbackBriefItem::decode(objectElement(element, QStringLiteral("items"))));
    return brief;
}

std::optional<FeedbackBrief> FeedbackBrief::fromJson(const QJsonObject &object)
{
    try {
        return decode(object);
    } catch (const DocumentDecodingError &) {
        return std::nullopt;
    }
}

std::optional<FeedbackBrief> FeedbackBrief::fromJsonBytes(const QByteArray &bytes)
{
    const auto object = TandrelJson::decodeObject(bytes);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}
