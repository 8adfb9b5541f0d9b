#include "Storage/RecordingArchiveReceipt.h"

#include "Core/RecordFields.h"
#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"
#include "Storage/ArchiveRecordJson.h"
#include "Storage/RecordingArchiveNames.h"

QJsonObject RecordingArchiveReceipt::toJson() const
{
    return QJsonObject { { QStringLiteral("archivePath"), archivePath },
        { QStringLiteral("manifestSHA256"), manifestSHA256 },
        { QStringLiteral("media"), ArchiveRecordJson::entriesToJson(media) },
        { QStringLiteral("finished"), finished } };
}

std::optional<RecordingArchiveReceipt> RecordingArchiveReceipt::fromJson(const QJsonObject &object)
{
    RecordingArchiveReceipt receipt;
    if (!RecordFields::readString(object, QStringLiteral("archivePath"), receipt.archivePath)
        || !RecordFields::readString(object, QStringLiteral("manifestSHA256"), receipt.manifestSHA256)
        || !ArchiveRecordJson::readEntries(object, QStringLiteral("media"), receipt.media)
        || !RecordFields::readBool(object, QStringLiteral("finished"), receipt.finished))
        return std::nullopt;
    return receipt;
}

QByteArray RecordingArchiveReceipt::encode() const
{
    return TandrelJson::encodePretty(toJson());
}

RecordingArchiveReceipt RecordingArchiveReceipt::decode(const QByteArray &bytes)
{
    const std::optional<QJsonObject> object = TandrelJson::decodeObject(bytes);
    const std::optional<RecordingArchiveReceipt> receipt = object ? fromJson(*object) : std::nullopt;
    if (!receipt)
        ArchiveRecordJson::throwUndecodable(QStringLiteral("archive receipt"));
    return *receipt;
}

std::optional<RecordingArchiveReceipt> RecordingArchiveReceipt::read(const QString &sessionFolder)
{
    const std::optional<QByteArray> bytes
        = RecordFile::read(sessionFolder + QLatin1Char('/') + RecordingArchiveNames::receiptFile);
    if (!bytes)
        return std::nullopt;
    const std::optional<QJsonObject> object = TandrelJson::decodeObject(*bytes);
    return object ? fromJson(*object) : std::nullopt;
}
