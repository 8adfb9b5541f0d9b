#include "Install/SkillInstaller.h"

#include "Core/HomePathText.h"
#include "Core/TandrelStorage.h"
#include "Library/SkillStore.h"
#include "Library/SkillStoreError.h"

#include <QDir>

namespace SkillInstaller {

namespace {

const SkillMetadata *entryWithSlug(const QString &slug, const SkillLibrary &index)
{
    for (const SkillMetadata &entry : index.skills) {
        if (entry.slug == slug)
            return &entry;
    }
    return nullptr;
}

} // namespace

QString defaultName(const QDateTime &now)
{
    return QStringLiteral("tandrel-") + QString::number(now.toSecsSinceEpoch());
}

QString proposedName(const QString &contents, const QDateTime &now)
{
    return SkillStore::frontmatterValue(QStringLiteral("name"), contents).value_or(defaultName(now));
}

std::optional<QString> existingSlug(const QString &skillName, const SkillLibrary &index)
{
    const QString slug = SkillStore::sanitize(skillName);
    if (slug.isEmpty())
        return std::nullopt;
    if (const SkillMetadata *entry = entryWithSlug(slug, index))
        return entry->slug;
    return std::nullopt;
}

QString vaultPathLine(const QString &skillName)
{
    // Where the vault is now: the library folder honours XDG_DATA_HOME.
    return QStringLiteral("Vault path: ")
        + HomePathText::shown(QDir(TandrelStorage::root()).filePath(QStringLiteral("skills")))
        + QLatin1Char('/')
        + (skillName.isEmpty() ? QStringLiteral("<slug>") : SkillStore::sanitize(skillName))
        + QLatin1Char('/');
}

Skill skillToSave(const QString &skillName, const QString &contents, const SkillOrigin &origin,
    bool allowOverwrite, const SkillLibrary &index, const QDateTime &now)
{
    const QString slug = SkillStore::sanitize(skillName);
    if (slug.isEmpty())
        throw SkillStoreError::emptySlug();
    const SkillMetadata *existing = entryWithSlug(slug, index);
    if (existing && !allowOverwrite)
        throw SkillStoreError::slugTaken(slug);

    Skill skill;
    SkillMetadata &metadata = skill.metadata;
    metadata.slug = slug;
    metadata.name = SkillStore::frontmatterValue(QStringLiteral("name"), contents).value_or(skillName);
    metadata.description
        = SkillStore::frontmatterValue(QStringLiteral("description"), contents).value_or(QString());
    metadata.originSessionId = origin.originSessionId();
    metadata.originProjectId = origin.originProjectId();
    metadata.contentHash = SkillStore::contentHash(contents);
    metadata.createdAt = now;
    metadata.updatedAt = now;
    if (existing) {
        metadata.collection = existing->collection;
        metadata.tags = existing->tags;
        metadata.isFavourite = existing->isFavourite;
        metadata.shortcut = existing->shortcut;
        metadata.createdAt = existing->createdAt;
        metadata.bundle = existing->bundle;
        metadata.bundleSubSlug = existing->bundleSubSlug;
        metadata.githubPublication = existing->githubPublication;
    }
    skill.body = contents;
    return skill;
}

QString failureMessage(const TandrelError &error)
{
    if (const auto *storeError = dynamic_cast<const SkillStoreError *>(&error);
        storeError && storeError->errorCase() == SkillStoreError::Case::slugTaken)
        return QStringLiteral("A skill named '") + storeError->payload()
            + QStringLiteral("' already exists. Tick 'Overwrite' to replace it.");
    return QStringLiteral("Save failed: ") + error.description();
}

} // namespace SkillInstaller
