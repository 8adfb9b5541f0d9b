#include "Skills/ReviewFileEntry.h"

#include "Core/RecordFields.h"

QJsonObject ReviewFileEntry::toJson() const
{
    QJsonObject object {
        { QStringLiteral("name"), name },
        { QStringLiteral("relativePath"), relativePath },
        { QStringLiteral("isDirectory"), isDirectory },
        { QStringLiteral("containsSkill"), containsSkill },
    };
    RecordFields::insertOptional(object, QStringLiteral("byteCount"), byteCount);
    return object;
}

std::optional<ReviewFileEntry> ReviewFileEntry::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    ReviewFileEntry entry;
    if (!readString(object, QStringLiteral("name"), entry.name)
        || !readString(object, QStringLiteral("relativePath"), entry.relativePath)
        || !readBool(object, QStringLiteral("isDirectory"), entry.isDirectory)
        || !readBool(object, QStringLiteral("containsSkill"), entry.containsSkill)
        || !readOptionalInteger(object, QStringLiteral("byteCount"), entry.byteCount))
        return std::nullopt;
    return entry;
}
