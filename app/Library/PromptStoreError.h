#pragma once

#include "Core/TandrelError.h"

// Errors of the prompt library, with the sentences the screens show.
class PromptStoreError : public TandrelError
{
public:
    enum class Case { slugTaken, emptySlug, unreadableIndex };

    static PromptStoreError slugTaken(const QString &slug)
    {
        return {Case::slugTaken, slug, QStringLiteral("A prompt with slug '%1' already exists.").arg(slug)};
    }
    static PromptStoreError emptySlug()
    {
        return {Case::emptySlug, {}, QStringLiteral("Prompt name produced an empty slug.")};
    }
    // library.json exists but could not be read or decoded: writing over it would lose every prompt it lists.
    static PromptStoreError unreadableIndex(const QString &path)
    {
        return {Case::unreadableIndex, path,
                QStringLiteral("The prompt library index %1 could not be read, so it was left unchanged. "
                               "Repair or remove it, then try again.")
                    .arg(path)};
    }

    Case errorCase() const { return m_case; }
    const QString &payload() const { return m_payload; }

private:
    PromptStoreError(Case errorCase, QString payload, QString description)
        : TandrelError(std::move(description)), m_case(errorCase), m_payload(std::move(payload))
    {
    }

    Case m_case;
    QString m_payload;
};
