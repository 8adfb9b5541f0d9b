#pragma once

#include "Library/Prompt.h"
#include "Library/PromptLibrary.h"

#include <QList>
#include <QString>

#include <optional>

class LibraryModel;

// The prompt side of the library model: the prompt library as sorted
// published lists, the queries of the prompt screens and the prompt operations.
class LibraryPrompts
{
public:
    explicit LibraryPrompts(LibraryModel &model)
        : m_model(model)
    {
    }

    void reload();

    QList<Prompt> favouritePrompts() const;
    std::optional<Prompt> prompt(const QString &slug) const;
    QList<Prompt> promptsInCollection(const QString &name) const;
    QList<Prompt> promptsWithTag(const QString &tag) const;

    std::optional<Prompt> createBlankPrompt(const QString &name);
    std::optional<Prompt> createPrompt(const QString &name, const QString &body,
        const std::optional<QString> &originSkillSlug, const std::optional<QString> &originRelativePath);
    bool createPromptCollection(const QString &name);
    bool savePrompt(const Prompt &prompt, bool selectAfterSave);
    bool deletePrompt(const QString &slug);

    // Slug base for a blank prompt whose name has no character of the slug alphabet.
    static QString fallbackSlugBase() { return QStringLiteral("prompt"); }
    static QString blankPromptBody(const QString &displayName);

    // Missing, unreadable or undecodable gives an empty index.
    static PromptLibrary readIndex();

private:
    struct NewPrompt
    {
        QString displayName;
        QString slugBase;
        QString body;
        std::optional<QString> originSkillSlug;
        std::optional<QString> originRelativePath;
    };
    std::optional<Prompt> create(const NewPrompt &request);

    LibraryModel &m_model;
};
