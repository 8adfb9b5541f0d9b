#include "Storage/DestinationBookmark.h"

#include "Core/RecordFields.h"
#include "Core/TandrelJson.h"

QByteArray DestinationBookmark::encode() const
{
    QJsonObject object { { QStringLiteral("path"), path } };
    if (volumeID)
        object.insert(QStringLiteral("volumeID"), *volumeID);
    return TandrelJson::encodeLine(object);
}

std::optional<DestinationBookmark> DestinationBookmark::decode(const QByteArray &bytes)
{
    const std::optional<QJsonObject> object = TandrelJson::decodeObject(bytes);
    if (!object)
        return std::nullopt;
    DestinationBookmark bookmark;
    if (!RecordFields::readString(*object, QStringLiteral("path"), bookmark.path)
        || !RecordFields::readOptionalString(*object, QStringLiteral("volumeID"), bookmark.volumeID)
        || bookmark.path.isEmpty())
        return std::nullopt;
    return bookmark;
}
