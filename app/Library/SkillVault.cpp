// The skill vault: the index and each skill's SKILL.md and skill.json.
#include "Core/PackageFileReader.h"
#include "Core/PathComponent.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Core/TandrelStorage.h"
#include "Library/LibraryIndexEntries.h"
#include "Library/LibraryIndexFile.h"
#include "Library/SkillStore.h"
#include "Library/SkillStoreError.h"

#include <QDir>
#include <QFileInfo>

namespace SkillStore {
namespace {

QString indexPath()
{
    return QDir(skillsRoot()).filePath(QStringLiteral("library.json"));
}

SkillLibrary loadLibraryForWrite()
{
    return LibraryIndexFile::forWrite<SkillLibrary>(indexPath(), &SkillStoreError::unreadableIndex);
}

// SKILL.md as the package reader gives it. A skill whose file is a link out
// of its folder, or no regular file, is still listed with the reason, so the
// editor can say why it shows nothing; a missing, oversized or non-UTF-8 file
// leaves the skill out of the list.
struct BodyRead
{
    QString text;
    std::optional<QString> unavailable;
};

std::optional<BodyRead> readBody(const QString &folder, bool *notUtf8 = nullptr)
{
    const QString path = QDir(folder).filePath(QStringLiteral("SKILL.md"));
    PackageFileReader::PackageRead read;
    try {
        read = PackageFileReader::readInside(folder, path, PackageFileReader::maxDocumentBytes);
    } catch (const FileError &) {
        return std::nullopt;
    }
    if (read.refusal == PackageFileReader::Refusal::tooLarge)
        return std::nullopt;
    if (read.refusal)
        return BodyRead { QString(),
            QStringLiteral("SKILL.md can't be shown because ") + PackageFileReader::describe(*read.refusal)
                + QLatin1Char('.') };
    std::optional<QString> text = PackageFileReader::decodeText(read.bytes);
    if (!text) {
        if (notUtf8)
            *notUtf8 = true;
        return std::nullopt;
    }
    return BodyRead { std::move(*text), std::nullopt };
}

std::optional<Skill> loadBody(const SkillMetadata &entry)
{
    if (!PathComponent::isSafe(entry.slug))
        return std::nullopt;
    const auto body = readBody(QDir(skillsRoot()).filePath(entry.slug));
    if (!body)
        return std::nullopt;
    return Skill { entry, body->text, body->unavailable };
}

QString skillJsonPath(const QString &slug)
{
    return QDir(skillFolder(slug)).filePath(QStringLiteral("skill.json"));
}

} // namespace

QString skillsRoot()
{
    return TandrelStorage::subRoot(QStringLiteral("skills"));
}

QString skillFolder(const QString &slug)
{
    PathComponent::require(slug, QStringLiteral("skill slug"));
    return QDir(skillsRoot()).filePath(slug);
}

std::unique_lock<std::recursive_mutex> lockIndex()
{
    static std::recursive_mutex indexMutex;
    return std::unique_lock(indexMutex);
}

SkillLibrary loadLibrary()
{
    return LibraryIndexFile::decode<SkillLibrary>(indexPath()).value_or(SkillLibrary::empty());
}

void saveLibrary(const SkillLibrary &library)
{
    const auto lock = lockIndex();
    RecordFile::makeFolder(QDir(TandrelStorage::root()).filePath(QStringLiteral("skills")));
    loadLibraryForWrite();
    RecordFile::writeJson(indexPath(), library.toJson());
}

QList<Skill> listSkills()
{
    return LibraryIndexEntries::loadEach(loadLibrary().skills, loadBody);
}

std::optional<Skill> loadSkill(const QString &slug)
{
    return LibraryIndexEntries::loadOne(loadLibrary().skills, slug, loadBody);
}

Skill save(const Skill &skill)
{
    const auto lock = lockIndex();
    const QString folder = skillFolder(skill.metadata.slug);
    // Refuse before anything is written when the index could not be kept.
    loadLibraryForWrite();
    RecordFile::makeFolder(folder);
    SkillMetadata meta = skill.metadata;
    // A SKILL.md that could not be read is left as it is: its empty stand-in is no edit.
    if (!skill.bodyUnavailable) {
        RecordFile::writeText(QDir(folder).filePath(QStringLiteral("SKILL.md")), skill.body);
        meta.contentHash = contentHash(skill.body);
    }

    meta.packageHash = packageHash(folder);
    meta.updatedAt = QDateTime::currentDateTimeUtc();
    RecordFile::writeJson(QDir(folder).filePath(QStringLiteral("skill.json")), meta.toJson());

    SkillLibrary library = loadLibraryForWrite();
    LibraryIndexEntries::upsert(library.skills, library.collections, meta);
    saveLibrary(library);
    return Skill { meta, skill.body, skill.bodyUnavailable };
}

void deleteSkill(const QString &slug)
{
    const auto lock = lockIndex();
    const QString root = skillsRoot();
    const QString folder = skillFolder(slug);
    SkillLibrary library = loadLibraryForWrite();
    const QFileInfo info(folder);
    if (info.exists() || info.isSymLink())
        PathComponent::removeFolderInside(folder, root);
    library.skills.removeIf([&](const SkillMetadata &entry) { return entry.slug == slug; });
    saveLibrary(library);
}

void updateGitHubPublication(const QString &slug, const std::optional<GitHubPublication> &publication)
{
    const auto lock = lockIndex();
    // A damaged index would hide the entry and drop the record of a push that happened.
    SkillLibrary library = loadLibraryForWrite();
    for (SkillMetadata &entry : library.skills) {
        if (entry.slug != slug)
            continue;
        const QString jsonPath = skillJsonPath(slug);
        entry.githubPublication = publication;
        entry.updatedAt = QDateTime::currentDateTimeUtc();
        saveLibrary(library);
        RecordFile::writeJson(jsonPath, entry.toJson());
        return;
    }
}

void requireWritableIndex()
{
    const auto lock = lockIndex();
    loadLibraryForWrite();
}

std::optional<Skill> refreshHashes(const QString &slug)
{
    const auto lock = lockIndex();
    // A damaged index would hide the entry: reporting "unknown slug" then
    // passes off a change the index no longer matches as done.
    SkillLibrary library = loadLibraryForWrite();
    for (SkillMetadata &entry : library.skills) {
        if (entry.slug != slug)
            continue;
        const QString folder = skillFolder(slug);
        const QString bodyPath = QDir(folder).filePath(QStringLiteral("SKILL.md"));
        bool notUtf8 = false;
        const auto body = readBody(folder, &notUtf8);
        if (!body) {
            if (notUtf8)
                throw SkillStoreError::unsupportedTextFile(bodyPath);
            throw FileError(bodyPath, QStringLiteral("could not be read"));
        }
        SkillMetadata meta = entry;
        // A refused SKILL.md keeps the hash of the text last read.
        if (!body->unavailable)
            meta.contentHash = contentHash(body->text);
        meta.packageHash = packageHash(folder);
        meta.isPackageRoot = meta.bundle ? false : containsNestedSkill(folder);
        meta.updatedAt = QDateTime::currentDateTimeUtc();
        entry = meta;
        saveLibrary(library);
        RecordFile::writeJson(QDir(folder).filePath(QStringLiteral("skill.json")), meta.toJson());
        return Skill { meta, body->text, body->unavailable };
    }
    return std::nullopt;
}

} // namespace SkillStore
