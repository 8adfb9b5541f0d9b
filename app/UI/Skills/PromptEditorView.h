#pragma once

#include "Library/Prompt.h"
#include "Library/PromptDraftRecovery.h"
#include "Model/PendingSaveAttempt.h"
#include "UI/Skills/UnsavedChangesQuestion.h"

#include <QWidget>

#include <optional>

class CodeEditorView;
class DraftRecoveryNotice;
class EntryEditorFrame;
class EntryEditorGuard;
class EntryFieldsForm;
class EntryHeaderView;
class LibraryModel;
class QPushButton;

// The prompt editor beside the prompt list: the selected prompt as an
// in-memory draft (metadata and Markdown text), written back on Save
// (Ctrl+S). While shown it is registered with the pending-save guard, so
// moving to another prompt or screen, closing or quitting asks "You have
// unsaved changes" first; staying or a failed save keeps the edits there.
class PromptEditorView : public QWidget
{
    Q_OBJECT

public:
    explicit PromptEditorView(LibraryModel *library, QWidget *parent = nullptr);
    ~PromptEditorView() override;

    // The container passes the selected prompt; a kept editor follows it.
    void setSlug(const QString &slug);
    void setQuestionRunner(UnsavedChangesQuestion::Runner runner) { m_questionRunner = std::move(runner); }

    // Writes the draft through the library; true when nothing is left unsaved.
    bool save();
    // The pending-save guard's question; true when the edits are settled.
    bool settleEdits();
    // For an end that cannot ask: the unsaved edits go to a recovery copy,
    // offered back when the prompt is next opened.
    PendingSaveAttempt keepEditsForLater();
    // The offered copy: back into the editor as unsaved edits, or deleted.
    void restoreRecovery();
    void discardRecovery();

    const QString &slug() const { return m_slug; }
    const std::optional<Prompt> &draft() const { return m_draft; }
    bool isDirty() const { return m_dirty; }
    const std::optional<QString> &saveError() const { return m_saveError; }
    const QString &selectedText() const { return m_selectedText; }
    bool showsNotFound() const;
    EntryHeaderView *header() const { return m_header; }
    EntryFieldsForm *form() const { return m_form; }
    CodeEditorView *bodyEditor() const { return m_body; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *deleteButton() const { return m_delete; }
    DraftRecoveryNotice *recoveryNotice() const { return m_recoveryNotice; }
    bool offersRecovery() const { return m_recovery.has_value(); }

signals:
    // The prompt went from Delete Prompt: its editor goes with it, so the
    // list, where the keys go next, says so.
    void promptDeleted(const QString &name);

private:
    void load();
    void offerRecovery();
    void forgetRecovery();
    void libraryReloaded();
    void deletePrompt();
    void markDirty();
    void refresh();
    void showDraft();
    template <typename Change> void changeDraft(Change change);

    LibraryModel *m_library;
    QString m_slug;
    std::optional<Prompt> m_draft;
    bool m_dirty = false;
    std::optional<QString> m_saveError;
    QString m_selectedText;
    QString m_lastLoadedSlug;
    bool m_loaded = false;
    std::optional<PromptDraftRecovery> m_recovery;
    UnsavedChangesQuestion::Runner m_questionRunner;

    EntryEditorFrame *m_frame;
    DraftRecoveryNotice *m_recoveryNotice;
    EntryHeaderView *m_header;
    EntryFieldsForm *m_form;
    CodeEditorView *m_body;
    QPushButton *m_delete;
    QPushButton *m_save;
    EntryEditorGuard *m_guard;
};
