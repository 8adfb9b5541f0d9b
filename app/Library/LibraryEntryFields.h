#pragma once

#include "Core/RecordFields.h"
#include "Core/TandrelJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

// The JSON fields every library entry has, a prompt's and a skill's alike:
// slug, name, description, collection, tags, isFavourite, contentHash,
// createdAt and updatedAt. Each record adds its own fields around these.
namespace LibraryEntryFields {

template <typename Metadata> QJsonObject toJson(const Metadata &metadata)
{
    QJsonObject object {
        { QStringLiteral("slug"), metadata.slug },
        { QStringLiteral("name"), metadata.name },
        { QStringLiteral("description"), metadata.description },
        { QStringLiteral("tags"), QJsonArray::fromStringList(metadata.tags) },
        { QStringLiteral("isFavourite"), metadata.isFavourite },
        { QStringLiteral("contentHash"), metadata.contentHash },
        { QStringLiteral("createdAt"), TandrelJson::formatDate(metadata.createdAt) },
        { QStringLiteral("updatedAt"), TandrelJson::formatDate(metadata.updatedAt) },
    };
    RecordFields::insertOptional(object, QStringLiteral("collection"), metadata.collection);
    return object;
}

// Only slug is required; an absent or null key defaults (name = slug, empty
// description, tags and contentHash, not a favourite, both dates = the time
// of reading), but a present value of the wrong type fails: false.
template <typename Metadata> bool read(const QJsonObject &object, Metadata &metadata)
{
    using namespace RecordFields;
    std::optional<QString> name, description, contentHash;
    std::optional<QStringList> tags;
    std::optional<bool> isFavourite;
    std::optional<QDateTime> createdAt, updatedAt;
    if (!readString(object, QStringLiteral("slug"), metadata.slug)
        || !readOptionalString(object, QStringLiteral("name"), name)
        || !readOptionalString(object, QStringLiteral("description"), description)
        || !readOptionalString(object, QStringLiteral("collection"), metadata.collection)
        || !readOptionalStringList(object, QStringLiteral("tags"), tags)
        || !readOptionalBool(object, QStringLiteral("isFavourite"), isFavourite)
        || !readOptionalString(object, QStringLiteral("contentHash"), contentHash)
        || !readOptionalDate(object, QStringLiteral("createdAt"), createdAt)
        || !readOptionalDate(object, QStringLiteral("updatedAt"), updatedAt))
        return false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    metadata.name = name.value_or(metadata.slug);
    metadata.description = description.value_or(QString());
    metadata.tags = tags.value_or(QStringList {});
    metadata.isFavourite = isFavourite.value_or(false);
    metadata.contentHash = contentHash.value_or(QString());
    metadata.createdAt = createdAt.value_or(now);
    metadata.updatedAt = updatedAt.value_or(now);
    return true;
}

} // namespace LibraryEntryFields
