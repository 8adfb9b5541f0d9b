#include "Library/SkillLibrary.h"

#include "Core/RecordFields.h"
#include "Library/LibraryIndexEntries.h"

#include <QJsonArray>

namespace {

// Absent or null: an empty list; otherwise every element must be an object that decodes.
template<typename T>
bool readRecords(const QJsonObject &object, const QString &key, QList<T> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray())
        return false;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            return false;
        auto record = T::fromJson(element.toObject());
        if (!record)
            return false;
        out.append(std::move(*record));
    }
    return true;
}

} // namespace

QStringList SkillLibrary::allTags() const
{
    return LibraryIndexEntries::allTags(skills);
}

QJsonObject SkillLibrary::toJson() const
{
    QJsonArray skillArray;
    for (const SkillMetadata &entry : skills)
        skillArray.append(entry.toJson());
    QJsonArray targetArray;
    for (const SkillSyncTarget &target : syncTargets)
        targetArray.append(target.toJson());
    return QJsonObject{
        {QStringLiteral("skills"), skillArray},
        {QStringLiteral("collections"), QJsonArray::fromStringList(collections)},
        {QStringLiteral("syncTargets"), targetArray},
    };
}

std::optional<SkillLibrary> SkillLibrary::fromJson(const QJsonObject &object)
{
    SkillLibrary library;
    std::optional<QStringList> collections;
    if (!readRecords(object, QStringLiteral("skills"), library.skills)
        || !RecordFields::readOptionalStringList(object, QStringLiteral("collections"), collections)
        || !readRecords(object, QStringLiteral("syncTargets"), library.syncTargets))
        return std::nullopt;
    library.collections = collections.value_or(QStringList{});
    return library;
}
