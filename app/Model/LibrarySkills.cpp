#include "Model/LibrarySkills.h"

#include "Core/OffThreadRead.h"
#include "Core/PackageFileReader.h"
#include "Core/PathComponent.h"
#include "Core/TandrelError.h"
#include "Documents/CutShortNotice.h"
#include "Library/DraftRecoveryStore.h"
#include "Library/SessionStore.h"
#include "Library/SkillFrontMatter.h"
#include "Library/SkillStore.h"
#include "Library/SkillStoreError.h"
#include "Model/LibraryEntries.h"
#include "Model/LibraryListOrder.h"
#include "Model/LibraryModel.h"

#include <QDateTime>
#include <QDir>

SkillLibrary LibrarySkills::readIndex()
{
    return SkillStore::loadLibrary();
}

bool LibrarySkills::isVaultNative(const Skill &skill)
{
    return !skill.metadata.sourceLabel || skill.metadata.sourceLabel->trimmed().isEmpty();
}

void LibrarySkills::reload()
{
    m_model.reloadSkills();
}

bool LibrarySkills::isDuplicateNestedSkill(
    const Skill &skill, const QHash<QString, QStringList> &nestedFolders) const
{
    if (belongsToBundle(skill))
        return false;
    const QString root = SkillStore::skillsRoot();
    for (const Skill &candidate : m_model.skills()) {
        const QString &candidateSlug = candidate.metadata.slug;
        if (candidateSlug == skill.metadata.slug || belongsToBundle(candidate))
            continue;
        if (!nestedFolders.value(candidateSlug).contains(skill.metadata.slug))
            continue;
        const QString candidateFolder = root + QLatin1Char('/') + candidateSlug;
        const std::optional<QString> text = PackageFileReader::readInsideText(candidateFolder,
            candidateFolder + QLatin1Char('/') + skill.metadata.slug + QStringLiteral("/SKILL.md"));
        if (text && SkillStore::contentHash(*text) == skill.metadata.contentHash)
            return true;
    }
    return false;
}

QList<Skill> LibrarySkills::visibleSkills() const
{
    // The package folders are listed once per query instead of probing every
    // pair of skills; what is read is still the disk as it is now.
    const QString root = SkillStore::skillsRoot();
    QHash<QString, QStringList> nestedFolders;
    for (const Skill &candidate : m_model.skills()) {
        if (belongsToBundle(candidate) || !PathComponent::isSafe(candidate.metadata.slug)
            || nestedFolders.contains(candidate.metadata.slug))
            continue;
        nestedFolders.insert(candidate.metadata.slug,
            QDir(root + QLatin1Char('/') + candidate.metadata.slug)
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden));
    }
    QList<Skill> visible;
    for (const Skill &skill : m_model.skills()) {
        if (isVaultNative(skill) && !belongsToBundle(skill) && !isDuplicateNestedSkill(skill, nestedFolders))
            visible.append(skill);
    }
    return visible;
}

QList<Skill> LibrarySkills::favouriteSkills() const
{
    return LibraryEntries::favourites(visibleSkills());
}

std::optional<Skill> LibrarySkills::skill(const QString &slug) const
{
    return LibraryEntries::find(m_model.skills(), slug, &SkillStore::loadSkill);
}

QList<Skill> LibrarySkills::skillsInCollection(const QString &name) const
{
    return LibraryEntries::inCollection(visibleSkills(), name);
}

QList<Skill> LibrarySkills::skillsWithTag(const QString &tag) const
{
    return LibraryEntries::withTag(visibleSkills(), tag);
}

QList<Skill> LibrarySkills::skillsInBundle(const QString &name) const
{
    return LibraryEntries::where(m_model.skills(),
        [&](const Skill &skill) { return isVaultNative(skill) && skill.metadata.bundle == name; });
}

QString LibrarySkills::blankSkillText(const QString &slug)
{
    // Agent tools load a skill whose name is its folder's name; the display
    // name the user chose stays in the library's entry.
    return SkillFrontMatter::compose({ { QStringLiteral("name"), slug },
               { QStringLiteral("description"), blankSkillDescription() } })
        + QStringLiteral("\n## Steps\n1. Replace this with the first step.");
}

std::optional<Skill> LibrarySkills::createBlankSkill(const QString &name)
{
    m_model.setLastError(std::nullopt);
    const QString displayName = name.trimmed().isEmpty() ? QStringLiteral("Untitled Skill") : name;
    const QString slug = LibraryEntries::newSlug(displayName, fallbackSlugBase(), m_model.skills());
    const QString text = blankSkillText(slug);

    Skill stored;
    try {
        LibraryEntries::requireFreeSlug(readIndex().skills, slug, &SkillStoreError::slugTaken);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Skill skill;
        skill.metadata.slug = slug;
        skill.metadata.name = displayName.trimmed();
        skill.metadata.description = blankSkillDescription();
        skill.metadata.contentHash = SkillStore::contentHash(text);
        skill.metadata.createdAt = now;
        skill.metadata.updatedAt = now;
        skill.body = text;
        stored = SkillStore::save(skill);
    } catch (const TandrelError &error) {
        m_model.setLastError(QStringLiteral("Couldn't create skill: ") + error.description());
        return std::nullopt;
    }
    reload();
    m_model.navigate(LibrarySelection::skill(stored.metadata.slug));
    return stored;
}

bool LibrarySkills::createCollection(const QString &name)
{
    m_model.setLastError(std::nullopt);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    try {
        // The store refuses to replace an index that is there but unreadable,
        // so such a file never ends up holding only the new collection.
        const auto lock = SkillStore::lockIndex();
        SkillLibrary index = readIndex();
        if (!index.collections.contains(trimmed))
            index.collections.append(trimmed);
        SkillStore::saveLibrary(index);
    } catch (const TandrelError &error) {
        m_model.setLastError(QStringLiteral("Couldn't add collection: ") + error.description());
        return false;
    }
    reload();
    m_model.navigate(LibrarySelection::collection(trimmed));
    return true;
}

namespace {

// A skill made from a capture the disk cut short is a document built from it:
// its SKILL.md says so, whoever saves it (the interview's install, the editor),
// once, as the session's other documents do.
Skill withCutShortNotice(Skill skill)
{
    const std::optional<QString> &origin = skill.metadata.originSessionId;
    if (!origin || !PathComponent::isSafe(*origin) || skill.bodyUnavailable)
        return skill;
    const QString folder = SessionStore::folderFor(*origin);
    if (!CutShortNotice::reason(folder) || CutShortNotice::states(skill.body))
        return skill;
    // The front matter stays first as the skill reader finds it, whatever its
    // spelling; one whose end that reader cannot tell gets the line at the
    // end, where it moves none of the lines read for keys.
    const qsizetype head = SkillFrontMatter::extent(skill.body);
    if (head < 0) {
        const QString &body = skill.body;
        skill.body = body + (body.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n") : QStringLiteral("\n\n"))
            + CutShortNotice::sentence() + QLatin1Char('\n');
        return skill;
    }
    skill.body = skill.body.left(head) + CutShortNotice::markdown(folder, skill.body.mid(head));
    return skill;
}

} // namespace

bool LibrarySkills::saveSkill(const Skill &skill, bool selectAfterSave)
{
    m_model.setLastError(std::nullopt);
    Skill stored;
    try {
        PathComponent::require(skill.metadata.slug, QStringLiteral("skill slug"));
        const Skill toStore = withCutShortNotice(skill);
        // The package hash reads every file, gigabytes perhaps: off the GUI thread.
        stored = OffThreadRead::run([toStore] { return SkillStore::save(toStore); });
    } catch (const TandrelError &error) {
        m_model.setLastError(QStringLiteral("Couldn't save skill: ") + error.description());
        return false;
    }
    reload();
    if (selectAfterSave)
        m_model.navigate(LibrarySelection::skill(stored.metadata.slug));
    return true;
}

bool LibrarySkills::deleteSkill(const QString &slug)
{
    m_model.setLastError(std::nullopt);
    try {
        PathComponent::require(slug, QStringLiteral("skill slug"));
        SkillStore::deleteSkill(slug);
        LibraryEntries::forgetKeptEdits(&DraftRecoveryStore::forgetSkill, slug);
    } catch (const TandrelError &error) {
        m_model.setLastError(QStringLiteral("Couldn't delete skill: ") + error.description());
        return false;
    }
    const std::optional<LibrarySelection> &selection = m_model.selection();
    if (selection
        && ((selection->kind() == LibrarySelection::Case::skill && selection->id() == slug)
            || (selection->kind() == LibrarySelection::Case::skillFile && selection->skillID() == slug)))
        m_model.navigate(LibrarySelection::skillsLibrary());
    reload();
    return true;
}
