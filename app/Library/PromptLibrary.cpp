#include "Library/PromptLibrary.h"

#include "Core/RecordFields.h"
#include "Library/LibraryIndexEntries.h"

#include <QJsonArray>

QStringList PromptLibrary::allTags() const
{
    return LibraryIndexEntries::allTags(prompts);
}

QJsonObject PromptLibrary::toJson() const
{
    QJsonArray entries;
    for (const PromptMetadata &entry : prompts)
        entries.append(entry.toJson());
    return QJsonObject{{QStringLiteral("prompts"), entries},
                       {QStringLiteral("collections"), QJsonArray::fromStringList(collections)}};
}

std::optional<PromptLibrary> PromptLibrary::fromJson(const QJsonObject &object)
{
    PromptLibrary library;
    const QJsonValue entries = object.value(QStringLiteral("prompts"));
    if (entries.isArray()) {
        for (const QJsonValue &element : entries.toArray()) {
            if (!element.isObject())
                return std::nullopt;
            auto entry = PromptMetadata::fromJson(element.toObject());
            if (!entry)
                return std::nullopt;
            library.prompts.append(std::move(*entry));
        }
    } else if (!entries.isUndefined() && !entries.isNull()) {
        return std::nullopt;
    }
    std::optional<QStringList> collections;
    if (!RecordFields::readOptionalStringList(object, QStringLiteral("collections"), collections))
        return std::nullopt;
    library.collections = collections.value_or(QStringList{});
    return library;
}
