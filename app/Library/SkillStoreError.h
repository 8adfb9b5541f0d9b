#pragma once

#include "Core/TandrelError.h"

// Errors of the skill vault, with the sentences the screens show.
class SkillStoreError : public TandrelError
{
public:
    enum class Case { slugTaken, invalidRelativePath, unsupportedTextFile, emptySlug, unreadableIndex };

    static SkillStoreError slugTaken(const QString &slug)
    {
        return {Case::slugTaken, slug, QStringLiteral("A skill with slug '%1' already exists.").arg(slug)};
    }
    static SkillStoreError invalidRelativePath(const QString &path)
    {
        return {Case::invalidRelativePath, path, QStringLiteral("'%1' is not a valid skill-folder path.").arg(path)};
    }
    static SkillStoreError unsupportedTextFile(const QString &path)
    {
        return {Case::unsupportedTextFile, path,
                QStringLiteral("'%1' is not a readable UTF-8 text file.").arg(path)};
    }
    static SkillStoreError emptySlug() { return {Case::emptySlug, {}, QStringLiteral("Skill name produced an empty slug.")}; }
    // library.json exists but could not be read or decoded: writing over it would lose every skill it lists.
    static SkillStoreError unreadableIndex(const QString &path)
    {
        return {Case::unreadableIndex, path,
                QStringLiteral("The skill library index %1 could not be read, so it was left unchanged. "
                               "Repair or remove it, then try again.")
                    .arg(path)};
    }

    Case errorCase() const { return m_case; }
    // The slug or path the case carries (empty for emptySlug).
    const QString &payload() const { return m_payload; }

private:
    SkillStoreError(Case errorCase, QString payload, QString description)
        : TandrelError(std::move(description)), m_case(errorCase), m_payload(std::move(payload))
    {
    }

    Case m_case;
    QString m_payload;
};
