#include "Storage/RecordingArchiveManifest.h"

#include "Core/RecordFields.h"
#include "Core/TandrelJson.h"
#include "Storage/ArchiveRecordJson.h"

QJsonObject RecordingArchiveManifest::toJson() const
{
    QJsonObject object { { QStringLiteral("schema"), schema }, { QStringLiteral("sessionID"), sessionID },
        { QStringLiteral("createdAt"), TandrelJson::formatDate(createdAt) },
        { QStringLiteral("complete"), complete },
        { QStringLiteral("entries"), ArchiveRecordJson::entriesToJson(entries) } };
    if (cutShort)
        object.insert(QStringLiteral("cutShort"), *cutShort);
    return object;
}

std::optional<RecordingArchiveManifest> RecordingArchiveManifest::fromJson(const QJsonObject &object)
{
    RecordingArchiveManifest manifest;
    if (!RecordFields::readInteger(object, QStringLiteral("schema"), manifest.schema)
        || !RecordFields::readString(object, QStringLiteral("sessionID"), manifest.sessionID)
        || !RecordFields::readDate(object, QStringLiteral("createdAt"), manifest.createdAt)
        || !RecordFields::readBool(object, QStringLiteral("complete"), manifest.complete)
        || !ArchiveRecordJson::readEntries(object, QStringLiteral("entries"), manifest.entries)
        || !RecordFields::readOptionalString(object, QStringLiteral("cutShort"), manifest.cutShort))
        return std::nullopt;
    return manifest;
}

QByteArray RecordingArchiveManifest::encode() const
{
    return TandrelJson::encodePretty(toJson());
}

RecordingArchiveManifest RecordingArchiveManifest::decode(const QByteArray &bytes)
{
    const std::optional<QJsonObject> object = TandrelJson::decodeObject(bytes);
    const std::optional<RecordingArchiveManifest> manifest = object ? fromJson(*object) : std::nullopt;
    if (!manifest)
        ArchiveRecordJson::throwUndecodable(QStringLiteral("archive manifest"));
    return *manifest;
}
