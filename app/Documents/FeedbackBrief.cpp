#include "Documents/FeedbackBrief.h"

#include "Core/RecordFields.h"
#include "Core/TandrelJson.h"
#include "Documents/DocumentDecodingError.h"

#include <QJsonArray>

namespace {

using RecordFields::insertOptional;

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
    using namespace RecordFields;
    BriefEnvironment environment;
    RecordFieldFailure failure;
    if (!readOptionalString(object, QStringLiteral("viewport"), environment.viewport, &failure)
        || !readOptionalString(object, QStringLiteral("theme"), environment.theme, &failure)
        || !readOptionalString(object, QStringLiteral("device"), environment.device, &failure))
        throw DocumentDecodingError(failure);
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
    using namespace RecordFields;
    BriefBinding binding;
    RecordFieldFailure failure;
    if (!readOptionalInteger(object, QStringLiteral("pinIndex"), binding.pinIndex, &failure)
        || !readOptionalString(object, QStringLiteral("selector"), binding.selector, &failure)
        || !readOptionalString(object, QStringLiteral("sourceURL"), binding.sourceURL, &failure)
        || !readOptionalString(object, QStringLiteral("focusImage"), binding.focusImage, &failure)
        || !readOptionalString(object, QStringLiteral("fullScreenshot"), binding.fullScreenshot, &failure)
        || !readOptionalString(object, QStringLiteral("visibleText"), binding.visibleText, &failure)
        || !readStringList(object, QStringLiteral("relevantStyles"), binding.relevantStyles, &failure))
        throw DocumentDecodingError(failure);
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
    using namespace RecordFields;
    FeedbackBriefItem item;
    QString rawTag;
    QString rawConfidence;
    std::optional<QJsonObject> binding;
    RecordFieldFailure failure;
    if (!readString(object, QStringLiteral("id"), item.id, &failure)
        || !readString(object, QStringLiteral("tag"), rawTag, &failure))
        throw DocumentDecodingError(failure);
    const auto tag = BriefTags::fromRawValue(rawTag);
    if (!tag)
        throw DocumentDecodingError(
            QStringLiteral("The data couldn't be read because \"tag\" holds an unknown value."));
    item.tag = *tag;
    if (!readString(object, QStringLiteral("confidence"), rawConfidence, &failure))
        throw DocumentDecodingError(failure);
    const auto confidence = BriefConfidences::fromRawValue(rawConfidence);
    if (!confidence)
        throw DocumentDecodingError(
            QStringLiteral("The data couldn't be read because \"confidence\" holds an unknown value."));
    item.confidence = *confidence;
    if (!readString(object, QStringLiteral("text"), item.text, &failure)
        || !readOptionalInteger(object, QStringLiteral("stepIndex"), item.stepIndex, &failure)
        || !readOptionalString(object, QStringLiteral("timecode"), item.timecode, &failure)
        || !readOptionalObject(object, QStringLiteral("binding"), binding, &failure))
        throw DocumentDecodingError(failure);
    if (binding)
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
    using namespace RecordFields;
    FeedbackBrief brief;
    QString rawSource;
    QString rawType;
    std::optional<QJsonObject> environment;
    QList<QJsonObject> items;
    RecordFieldFailure failure;
    if (!readString(object, QStringLiteral("source"), rawSource, &failure))
        throw DocumentDecodingError(failure);
    const auto source = sourceFromRawValue(rawSource);
    if (!source)
        throw DocumentDecodingError(
            QStringLiteral("The data couldn't be read because \"source\" holds an unknown value."));
    brief.source = *source;
    if (!readString(object, QStringLiteral("sessionType"), rawType, &failure))
        throw DocumentDecodingError(failure);
    const auto type = BriefSessionTypes::fromRawValue(rawType);
    if (!type)
        throw DocumentDecodingError(
            QStringLiteral("The data couldn't be read because \"sessionType\" holds an unknown value."));
    brief.sessionType = *type;
    if (!readOptionalString(object, QStringLiteral("targetArtifact"), brief.targetArtifact, &failure)
        || !readOptionalObject(object, QStringLiteral("environment"), environment, &failure))
        throw DocumentDecodingError(failure);
    if (environment)
        brief.environment = BriefEnvironment::decode(*environment);
    if (!readObjectList(object, QStringLiteral("items"), items, &failure))
        throw DocumentDecodingError(failure);
    for (const QJsonObject &item : items)
        brief.items.append(FeedbackBriefItem::decode(item));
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
