#include "UI/Skills/PromptEditorView.h"

#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Library/DraftRecoveryStore.h"
#include "Library/PromptStore.h"
#include "Model/LibraryModel.h"
#include "UI/Access/QuietFocus.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Input/ButtonShortcut.h"
#include "UI/Skills/DeleteQuestion.h"
#include "UI/Skills/DraftRecoveryNotice.h"
#include "UI/Skills/EntryEditorFrame.h"
#include "UI/Skills/EntryEditorGuard.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/EntryHeaderView.h"
#include "UI/Skills/EntryMetadataEdits.h"
#include "UI/Skills/EntryMetadataWiring.h"
#include "UI/Skills/EntrySaveStatus.h"
#include "UI/Skills/KeptEditsOffer.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QPushButton>
#include <QVBoxLayout>

PromptEditorView::PromptEditorView(LibraryModel *library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
{
    const EntryEditorFrame::Look look { QStringLiteral("Prompt not found"), QStringLiteral("prompt"),
        EntryHeaderView::MarkerStyle::plain, QStringLiteral("Prompt name"),
        [library] { return library->promptCollections(); }, false };
    m_frame = new EntryEditorFrame(
        look,
        [this](QWidget *page) {
            m_delete = new QPushButton(
                SymbolIcon::icon(QStringLiteral("trash")), QStringLiteral("Delete Prompt"), page);
            m_save = new QPushButton(page);
            m_save->setDefault(false);
            ButtonShortcut::attach(m_save, QKeySequence::Save);
            return QList<QPushButton *> { m_delete, m_save };
        },
        this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_recoveryNotice = m_frame->recoveryNotice();
    m_header = m_frame->header();
    m_form = m_frame->form();
    m_body = new CodeEditorView(m_frame->content());
    m_body->setAccessibleName(QStringLiteral("Prompt body"));
    m_body->setLanguage(SkillFileLanguage::markdown);
    m_body->setEditable(true);
    m_body->setMinimumHeight(360);
    m_frame->addContent(m_body, 1);

    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(
        m_recoveryNotice, &DraftRecoveryNotice::restoreRequested, this, &PromptEditorView::restoreRecovery);
    connect(
        m_recoveryNotice, &DraftRecoveryNotice::discardRequested, this, &PromptEditorView::discardRecovery);
    connect(m_delete, &QPushButton::clicked, this, &PromptEditorView::deletePrompt);
    connect(m_body, &CodeEditorView::textEdited, this,
        [this](const QString &text) { changeDraft([&](Prompt &draft) { draft.body = text; }); });
    connect(m_body, &CodeEditorView::selectedTextChanged, this,
        [this](const QString &text) { m_selectedText = text; });
    wireEntryMetadata<Prompt>(this, m_form, m_header, [this](auto change) { changeDraft(change); });
    m_guard = new EntryEditorGuard(
        library, this, [this] { return settleEdits(); },
        [this](const std::optional<LibrarySelection> &destination) {
            return m_draft && destination && *destination == LibrarySelection::prompt(m_draft->metadata.slug);
        },
        [this] { return keepEditsForLater(); });
    connect(library, &LibraryModel::promptsChanged, this, &PromptEditorView::libraryReloaded);
    refresh();
}

PromptEditorView::~PromptEditorView()
{
    m_guard->stop();
}

template <typename Change> void PromptEditorView::changeDraft(Change change)
{
    if (!m_draft)
        return;
    change(*m_draft);
    markDirty();
}

void PromptEditorView::markDirty()
{
    m_dirty = true;
    m_header->setEntry(EntryFields::of(m_draft->metadata));
    m_form->setEntry(EntryFields::of(m_draft->metadata));
    refresh();
}

void PromptEditorView::setSlug(const QString &slug)
{
    if (m_loaded && slug == m_slug)
        return;
    const bool first = !m_loaded;
    m_slug = slug;
    m_loaded = true;
    if (first || !m_dirty || m_lastLoadedSlug.isEmpty()) {
        load();
        return;
    }
    // The draft's own prompt again: its edits stay.
    if (slug == m_lastLoadedSlug)
        return;
    // The selection moved without the guard (it is registered only while shown).
    if (settleEdits())
        load();
    else
        m_library->navigate(LibrarySelection::prompt(m_lastLoadedSlug));
}

void PromptEditorView::load()
{
    m_draft = m_library->prompt(m_slug);
    m_dirty = false;
    m_saveError.reset();
    m_lastLoadedSlug = m_slug;
    m_form->setCollectionDraft(m_draft ? m_draft->metadata.collection.value_or(QString()) : QString());
    offerRecovery();
    showDraft();
}

// --- Edits kept at an end that could not ask ---

namespace {

// The copy holds nothing the stored prompt lacks: the user's fields and text are the same.
bool sameAsStored(const PromptDraftRecovery &recovery, const Prompt &stored)
{
    return recovery.prompt.body == stored.body
        && EntryMetadataEdits::sameUserFields(recovery.prompt.metadata, stored.metadata);
}

} // namespace

void PromptEditorView::offerRecovery()
{
    KeptEditsOffer::offer(m_draft, m_recovery, m_recoveryNotice, &DraftRecoveryStore::prompt, &sameAsStored,
        &DraftRecoveryStore::forgetPrompt);
}

void PromptEditorView::forgetRecovery()
{
    KeptEditsOffer::forget(m_draft, m_recovery, m_recoveryNotice, &DraftRecoveryStore::forgetPrompt);
}

PendingSaveAttempt PromptEditorView::keepEditsForLater()
{
    if (!m_draft || !m_dirty)
        return PendingSaveAttempt::clear();
    try {
        DraftRecoveryStore::keepPrompt({ 1, QDateTime::currentDateTimeUtc(), *m_draft });
    } catch (const TandrelError &error) {
        TandrelLog::line(error.description());
        return PendingSaveAttempt::failed(QString(), false);
    }
    return PendingSaveAttempt::failed(QString(), true);
}

void PromptEditorView::restoreRecovery()
{
    if (!m_recovery || !m_draft)
        return;
    const Prompt kept = m_recovery->prompt;
    // The index's own fields stay as stored; the user's fields and text come back.
    EntryMetadataEdits::takeUserFields(m_draft->metadata, kept.metadata);
    m_draft->body = kept.body;
    m_dirty = true;
    m_form->setCollectionDraft(m_draft->metadata.collection.value_or(QString()));
    // The edits now live in the editor, where the usual questions guard them.
    forgetRecovery();
    showDraft();
}

void PromptEditorView::discardRecovery()
{
    forgetRecovery();
}

void PromptEditorView::showDraft()
{
    if (m_draft) {
        m_header->setEntry(EntryFields::of(m_draft->metadata));
        m_form->setEntry(EntryFields::of(m_draft->metadata));
        m_body->setText(m_draft->body);
    }
    m_frame->showEntry(m_draft.has_value());
    refresh();
}

void PromptEditorView::libraryReloaded()
{
    // A clean editor follows the library (a favourite set from the list, say),
    // so its next save never writes an older copy back.
    if (!m_loaded || m_dirty || !m_draft)
        return;
    const std::optional<Prompt> current = m_library->prompt(m_draft->metadata.slug);
    if (current && *current != *m_draft) {
        m_draft = current;
        showDraft();
    }
}

void PromptEditorView::refresh()
{
    EntrySaveStatus::show(m_save, m_header, m_dirty, false, m_saveError);
}

bool PromptEditorView::save()
{
    if (!m_draft)
        return true;
    if (!m_library->savePrompt(*m_draft, false)) {
        m_saveError = m_library->lastErrorText();
        refresh();
        m_header->reportSaveError(*m_saveError);
        return false;
    }
    m_saveError.reset();
    m_dirty = false;
    // A copy kept from these very edits (a logout that was then cancelled) is
    // stale now; one still offered waits for the user's choice.
    if (!m_recovery)
        forgetRecovery();
    if (const std::optional<Prompt> stored = m_library->prompt(m_draft->metadata.slug))
        m_draft = stored;
    showDraft();
    m_header->announce(QStringLiteral("Saved"));
    return true;
}

bool PromptEditorView::settleEdits()
{
    if (!m_dirty || !m_draft)
        return true;
    // Deleted meanwhile (from the list's menu): nothing to save it into. The
    // folder tells, not the index, which may only be unreadable.
    if (!QFileInfo(QDir(PromptStore::promptsRoot()).filePath(m_draft->metadata.slug)).isDir()) {
        m_dirty = false;
        refresh();
        return true;
    }
    const QString name = m_draft->metadata.name.isEmpty() ? m_draft->metadata.slug : m_draft->metadata.name;
    const UnsavedChangesQuestion::Question question { QStringLiteral("You have unsaved changes"),
        QStringLiteral("Changes to ") + name + QStringLiteral(" haven't been saved yet."),
        { QStringLiteral("Save & Continue"), QStringLiteral("Discard Changes"),
            QStringLiteral("Stay on this prompt") },
        true };
    switch (UnsavedChangesQuestion::ask(this, question, m_questionRunner)) {
    case 0:
        if (save())
            return true;
        // The failure is on screen and the person stays with the edits.
        QuietFocus::letGo();
        return false;
    case 1:
        // The stored prompt comes back, so a return to it shows no dropped edits.
        load();
        return true;
    default:
        return false;
    }
}

void PromptEditorView::deletePrompt()
{
    if (!m_draft)
        return;
    const DeleteQuestion::Thing thing { QStringLiteral("Prompt"),
        m_draft->metadata.name.isEmpty() ? m_draft->metadata.slug : m_draft->metadata.name,
        QStringLiteral("This removes the prompt from the library. It cannot be undone.") };
    const QString slug = m_draft->metadata.slug;
    DeleteQuestion::ask(this, thing, m_questionRunner, [this, slug, name = thing.name] {
        // Another prompt came meanwhile: the question was about this one alone.
        if (!m_draft || m_draft->metadata.slug != slug)
            return;
        // The edits go with the prompt; the guard must not ask about them on the way out.
        const bool wasDirty = m_dirty;
        m_dirty = false;
        if (!m_library->deletePrompt(slug))
            m_dirty = wasDirty;
        else
            emit promptDeleted(name);
        refresh();
    });
}

bool PromptEditorView::showsNotFound() const
{
    return m_frame->showsNotFound();
}
