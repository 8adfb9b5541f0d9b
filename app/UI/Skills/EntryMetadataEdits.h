#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The commit rules of an entry's metadata block (collection field, tag field,
// tag chips), on the draft's metadata (a SkillMetadata or a PromptMetadata).
// Each returns whether the draft changed and must be marked dirty.
namespace EntryMetadataEdits {

// Trimmed of white space and line breaks; empty removes the collection.
// Always marks the draft dirty, also when nothing changed.
template <typename Metadata> bool commitCollection(Metadata &metadata, const QString &collectionDraft)
{
    const QString trimmed = collectionDraft.trimmed();
    metadata.collection = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    return true;
}

// Appends the trimmed tag unless blank or already there (exact match); the
// field empties unless the tag was blank.
template <typename Metadata> bool commitTag(Metadata &metadata, QString &newTag)
{
    const QString trimmed = newTag.trimmed();
    if (trimmed.isEmpty())
        return false;
    newTag.clear();
    if (metadata.tags.contains(trimmed))
        return false;
    metadata.tags.append(trimmed);
    return true;
}

// Removes every occurrence; marks dirty even when there was none.
template <typename Metadata> bool removeTag(Metadata &metadata, const QString &tag)
{
    metadata.tags.removeAll(tag);
    return true;
}

// Whether "Add" is enabled: something besides spaces and tabs (line breaks count).
bool canAddTag(const QString &newTag);

// Whether two versions carry the same fields the user edits in the form.
template <typename Metadata> bool sameUserFields(const Metadata &kept, const Metadata &current)
{
    return kept.name == current.name && kept.description == current.description
        && kept.collection == current.collection && kept.tags == current.tags
        && kept.isFavourite == current.isFavourite;
}

// Puts the kept version's user fields into the draft; the store's own fields stay.
template <typename Metadata> void takeUserFields(Metadata &draft, const Metadata &kept)
{
    draft.name = kept.name;
    draft.description = kept.description;
    draft.collection = kept.collection;
    draft.tags = kept.tags;
    draft.isFavourite = kept.isFavourite;
}

} // namespace EntryMetadataEdits
