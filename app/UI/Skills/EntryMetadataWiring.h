#pragma once

#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/EntryHeaderView.h"
#include "UI/Skills/EntryMetadataEdits.h"

#include <QObject>
#include <QString>

// Wires the metadata form and header that skill and prompt editors share to
// the editor's draft. Every edit goes through the editor's own changeDraft, so
// dirtiness, autosave and the unsaved-changes guard treat them alike.
// `Editor` has `draft()` returning `const std::optional<Entry> &`;
// `changeDraft` takes a callable that edits an `Entry &`.
template <typename Entry, typename Editor, typename ChangeDraft>
void wireEntryMetadata(
    Editor *editor, EntryFieldsForm *form, EntryHeaderView *header, ChangeDraft changeDraft)
{
    QObject::connect(form, &EntryFieldsForm::nameEdited, editor, [changeDraft](const QString &text) {
        changeDraft([&](Entry &draft) { draft.metadata.name = text; });
    });
    QObject::connect(form, &EntryFieldsForm::descriptionEdited, editor, [changeDraft](const QString &text) {
        changeDraft([&](Entry &draft) { draft.metadata.description = text; });
    });
    QObject::connect(form, &EntryFieldsForm::collectionCommitRequested, editor, [changeDraft, form] {
        changeDraft([&](Entry &draft) {
            EntryMetadataEdits::commitCollection(draft.metadata, form->collectionDraft());
        });
    });
    QObject::connect(form, &EntryFieldsForm::tagCommitRequested, editor, [editor, changeDraft, form] {
        if (!editor->draft())
            return;
        QString tag = form->newTag();
        Entry changed = *editor->draft();
        const bool dirtied = EntryMetadataEdits::commitTag(changed.metadata, tag);
        form->setNewTag(tag);
        if (dirtied)
            changeDraft([&](Entry &draft) { draft = changed; });
    });
    QObject::connect(form, &EntryFieldsForm::tagRemoveRequested, editor, [changeDraft](const QString &tag) {
        changeDraft([&](Entry &draft) { EntryMetadataEdits::removeTag(draft.metadata, tag); });
    });
    QObject::connect(header, &EntryHeaderView::favouriteToggled, editor,
        [changeDraft](bool on) { changeDraft([&](Entry &draft) { draft.metadata.isFavourite = on; }); });
}
