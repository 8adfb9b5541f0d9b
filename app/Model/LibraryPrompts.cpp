#include "Model/LibraryPrompts.h"

#include "Core/PathComponent.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Library/DraftRecoveryStore.h"
#include "Library/PromptStore.h"
#include "Library/PromptStoreError.h"
#include "Library/SkillStore.h"
#include "Model/LibraryEntries.h"
#include "Model/LibraryListOrder.h"
#include "Model/LibraryModel.h"

#include <QDateTime>

PromptLibrary LibraryPrompts::readIndex()
{
    return PromptStore::loadLibrary();
}

void LibraryPrompts::reload()
{
    m_model.reloadPrompts();
}

QList<Prompt> LibraryPrompts::favouritePrompts() const
{
    return LibraryEntries::favourites(m_model.prompts());
}

std::optional<Prompt> LibraryPrompts::prompt(const QString &slug) const
{
    return LibraryEntries::find(m_model.prompts(), slug, &PromptStore::loadPrompt);
}

QList<Prompt> LibraryPrompts::promptsInCollection(const QString &name) const
{
    return LibraryEntries::inCollection(m_model.prompts(), name);
}

QList<Prompt> LibraryPrompts::promptsWithTag(const QString &tag) const
{
    return LibraryEntries::withTag(m_model.prompts(), tag);
}

QString LibraryPrompts::blankPromptBody(const QString &displayName)
{
    return QStringLiteral("# ") + displayName + QStringLiteral("\n\nWrite the reusable prompt here.");
}

std::optional<Prompt> LibraryPrompts::createBlankPrompt(const QString &name)
{
    const QString displayName = name.trimmed().isEmpty() ? QStringLiteral("Untitled Prompt") : name;
    return create(
        { displayName, fallbackSlugBase(), blankPromptBody(displayName), std::nullopt, std::nullopt });
}

std::optional<Prompt> LibraryPrompts::createPrompt(const QString &name, const QString &body,
    const std::optional<QString> &originSkillSlug, const std::optional<QString> &originRelativePath)
{
    const QString displayName = name.trimmed().isEmpty() ? QStringLiteral("Extracted Prompt") : name;
    return create(
        { displayName, QStringLiteral("extracted-prompt"), body, originSkillSlug, originRelativePath });
}

std::optional<Prompt> LibraryPrompts::create(const NewPrompt &request)
{
    m_model.setLastError(std::nullopt);
    const QString slug = LibraryEntries::newSlug(request.displayName, request.slugBase, m_model.prompts());

    Prompt named;
    try {
        LibraryEntries::requireFreeSlug(readIndex().prompts, slug, &PromptStoreError::slugTaken);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Prompt prompt;
        prompt.metadata.slug = slug;
        prompt.metadata.name = slug;
        prompt.metadata.originSkillSlug = request.originSkillSlug;
        prompt.metadata.originRelativePath = request.originRelativePath;
        prompt.metadata.contentHash = SkillStore::contentHash(request.body);
        prompt.metadata.createdAt = now;
        prompt.metadata.updatedAt = now;
        prompt.body = request.body;
        named = PromptStore::save(prompt);
        named.metadata.name = request.displayName;
        named = PromptStore::save(named);
    } catch (const TandrelError &error) {
        const QString message = QStringLiteral("Couldn't create prompt: ") + error.description();
        TandrelLog::line(message);
        m_model.setLastError(message);
        return std::nullopt;
    }
    reload();
    m_model.navigate(LibrarySelection::prompt(named.metadata.slug));
    return named;
}

bool LibraryPrompts::createPromptCollection(const QString &name)
{
    m_model.setLastError(std::nullopt);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    try {
        // The store refuses to replace an index that is there but unreadable,
        // so such a file never ends up holding only the new collection.
        PromptLibrary index = readIndex();
        if (!index.collections.contains(trimmed))
            index.collections.append(trimmed);
        PromptStore::saveLibrary(index);
    } catch (const TandrelError &error) {
        m_model.setLastError(QStringLiteral("Couldn't add prompt collection: ") + error.description());
        return false;
    }
    reload();
    m_model.navigate(LibrarySelection::promptsLibrary());
    return true;
}

bool LibraryPrompts::savePrompt(const Prompt &prompt, bool selectAfterSave)
{
    m_model.setLastError(std::nullopt);
    Prompt stored;
    try {
        PathComponent::require(prompt.metadata.slug, QStringLiteral("prompt slug"));
        stored = PromptStore::save(prompt);
    } catch (const TandrelError &error) {
        m_model.setLastError(QStringLiteral("Couldn't save prompt: ") + error.description());
        return false;
    }
    reload();
    if (selectAfterSave)
        m_model.navigate(LibrarySelection::prompt(stored.metadata.slug));
    return true;
}

bool LibraryPrompts::deletePrompt(const QString &slug)
{
    m_model.setLastError(std::nullopt);
    try {
        PathComponent::require(slug, QStringLiteral("prompt slug"));
        PromptStore::deletePrompt(slug);
        LibraryEntries::forgetKeptEdits(&DraftRecoveryStore::forgetPrompt, slug);
    } catch (const TandrelError &error) {
        m_model.setLastError(QStringLiteral("Couldn't delete prompt: ") + error.description());
        return false;
    }
    const std::optional<LibrarySelection> &selection = m_model.selection();
    if (selection && *selection == LibrarySelection::prompt(slug))
        m_model.navigate(LibrarySelection::promptsLibrary());
    reload();
    return true;
}
