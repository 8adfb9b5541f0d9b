#include "Library/SessionMeta.h"

#include "Core/RecordFields.h"
#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"

QJsonObject SessionMeta::toJson() const
{
    QJsonObject object{
        {QStringLiteral("createdAt"), TandrelJson::formatDate(createdAt)},
        {QStringLiteral("final"), final},
        {QStringLiteral("id"), id},
        {QStringLiteral("kind"), rawValue(kind)},
        {QStringLiteral("schema"), schema},
    };
    if (name)
        object.insert(QStringLiteral("name"), *name);
    if (cutShort)
        object.insert(QStringLiteral("cutShort"), *cutShort);
    if (stoppedAt)
        object.insert(QStringLiteral("stoppedAt"), TandrelJson::formatDate(*stoppedAt));
    return object;
}

std::optional<SessionMeta> SessionMeta::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    SessionMeta meta;
    std::optional<QString> kindText;
    if (!readString(object, QStringLiteral("id"), meta.id)
        || !readDate(object, QStringLiteral("createdAt"), meta.createdAt)
        || !readOptionalDate(object, QStringLiteral("stoppedAt"), meta.stoppedAt)
        || !readBool(object, QStringLiteral("final"), meta.final)
        || !readInteger(object, QStringLiteral("schema"), meta.schema)
        || !readOptionalString(object, QStringLiteral("name"), meta.name)
        || !readOptionalString(object, QStringLiteral("kind"), kindText)
        || !readOptionalString(object, QStringLiteral("cutShort"), meta.cutShort))
        return std::nullopt;
    if (kindText) {
        const auto kind = sessionKindFromRawValue(*kindText);
        if (!kind)
            return std::nullopt;
        meta.kind = *kind;
    }
    return meta;
}

std::optional<SessionMeta> SessionMeta::read(const QString &path)
{
    const auto bytes = RecordFile::read(path);
    if (!bytes)
        return std::nullopt;
    const auto object = TandrelJson::decodeObject(*bytes);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}
