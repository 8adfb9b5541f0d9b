#include "Library/PromptStore.h"

#include "Core/PackageFileReader.h"
#include "Core/PathComponent.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Core/TandrelStorage.h"
#include "Library/LibraryIndexEntries.h"
#include "Library/LibraryIndexFile.h"
#include "Library/PromptStoreError.h"
#include "Library/SkillStore.h"

#include <QDir>
#include <QFileInfo>

namespace PromptStore {
namespace {

QString indexPath()
{
    return QDir(promptsRoot()).filePath(QStringLiteral("library.json"));
}

QString promptFolder(const QString &slug)
{
    PathComponent::require(slug, QStringLiteral("prompt slug"));
    return QDir(promptsRoot()).filePath(slug);
}

PromptLibrary loadLibraryForWrite()
{
    return LibraryIndexFile::forWrite<PromptLibrary>(indexPath(), &PromptStoreError::unreadableIndex);
}

std::optional<Prompt> loadBody(const PromptMetadata &entry)
{
    if (!PathComponent::isSafe(entry.slug))
        return std::nullopt;
    // Through the package reader: a PROMPT.md that is a link out of its folder is never read.
    const QString folder = QDir(promptsRoot()).filePath(entry.slug);
    const auto body
        = PackageFileReader::readInsideText(folder, QDir(folder).filePath(QStringLiteral("PROMPT.md")));
    if (!body)
        return std::nullopt;
    return Prompt { entry, *body };
}

} // namespace

QString promptsRoot()
{
    return TandrelStorage::subRoot(QStringLiteral("prompts"));
}

PromptLibrary loadLibrary()
{
    return LibraryIndexFile::decode<PromptLibrary>(indexPath()).value_or(PromptLibrary::empty());
}

QList<Prompt> listPrompts()
{
    return LibraryIndexEntries::loadEach(loadLibrary().prompts, loadBody);
}

std::optional<Prompt> loadPrompt(const QString &slug)
{
    return LibraryIndexEntries::loadOne(loadLibrary().prompts, slug, loadBody);
}

Prompt save(const Prompt &prompt)
{
    const QString folder = promptFolder(prompt.metadata.slug);
    // Refuse before anything is written when the index could not be kept.
    loadLibraryForWrite();
    RecordFile::makeFolder(folder);
    RecordFile::writeText(QDir(folder).filePath(QStringLiteral("PROMPT.md")), prompt.body);

    PromptMetadata meta = prompt.metadata;
    meta.contentHash = SkillStore::contentHash(prompt.body);
    meta.updatedAt = QDateTime::currentDateTimeUtc();
    RecordFile::writeJson(QDir(folder).filePath(QStringLiteral("prompt.json")), meta.toJson());

    PromptLibrary library = loadLibraryForWrite();
    LibraryIndexEntries::upsert(library.prompts, library.collections, meta);
    saveLibrary(library);
    return Prompt{meta, prompt.body};
}

void deletePrompt(const QString &slug)
{
    const QString root = promptsRoot();
    const QString folder = promptFolder(slug);
    PromptLibrary library = loadLibraryForWrite();
    const QFileInfo info(folder);
    if (info.exists() || info.isSymLink())
        PathComponent::removeFolderInside(folder, root);
    library.prompts.removeIf([&](const PromptMetadata &entry) { return entry.slug == slug; });
    saveLibrary(library);
}

void saveLibrary(const PromptLibrary &library)
{
    const QString root = TandrelStorage::root() + QStringLiteral("/prompts");
    RecordFile::makeFolder(root);
    loadLibraryForWrite();
    RecordFile::writeJson(indexPath(), library.toJson());
}

Prompt create(const QString &name, const QString &body, const std::optional<QString> &originSkillSlug,
              const std::optional<QString> &originRelativePath)
{
    const QString slug = SkillStore::sanitize(name);
    if (slug.isEmpty())
        throw PromptStoreError::emptySlug();
    for (const PromptMetadata &entry : loadLibraryForWrite().prompts) {
        if (entry.slug == slug)
            throw PromptStoreError::slugTaken(slug);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    PromptMetadata meta;
    meta.slug = slug;
    meta.name = name;
    meta.originSkillSlug = originSkillSlug;
    meta.originRelativePath = originRelativePath;
    meta.contentHash = SkillStore::contentHash(body);
    meta.createdAt = now;
    meta.updatedAt = now;
    return save(Prompt{meta, body});
}

} // namespace PromptStore
