#include "Library/PromptMetadata.h"

#include "Core/RecordFields.h"
#include "Library/LibraryEntryFields.h"

QJsonObject PromptMetadata::toJson() const
{
    QJsonObject object = LibraryEntryFields::toJson(*this);
    RecordFields::insertOptional(object, QStringLiteral("originSkillSlug"), originSkillSlug);
    RecordFields::insertOptional(object, QStringLiteral("originRelativePath"), originRelativePath);
    return object;
}

std::optional<PromptMetadata> PromptMetadata::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    PromptMetadata meta;
    if (!LibraryEntryFields::read(object, meta)
        || !readOptionalString(object, QStringLiteral("originSkillSlug"), meta.originSkillSlug)
        || !readOptionalString(object, QStringLiteral("originRelativePath"), meta.originRelativePath))
        return std::nullopt;
    return meta;
}
