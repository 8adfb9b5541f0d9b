#pragma once

#include "Library/Skill.h"
#include "Library/SkillDraftRecovery.h"
#include "Library/SkillFileEntry.h"
#include "Model/PendingSaveAttempt.h"
#include "UI/Skills/PublishSheetFactory.h"
#include "UI/Skills/SkillFileOperation.h"
#include "UI/Skills/UnsavedChangesQuestion.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CodeEditorView;
class DraftRecoveryNotice;
class EntryEditorFrame;
class EntryEditorGuard;
class EntryFieldsForm;
class EntryHeaderView;
class LibraryModel;
class QAction;
class QMenu;
class QPushButton;
class QTreeView;
class SkillFileOperations;
class SkillFileOperationSheet;
class SkillFilePane;
class SkillFileTreeModel;
class SkillFolderSection;
class SkillOriginLinks;
class UnavailableContentView;

// The skill editor: a vault skill as an in-memory draft (metadata and
// SKILL.md) plus the one selected package file, written back on Save
// (Ctrl+S); the package's files as a tree with new, rename, delete and
// reveal; the skill's origin; and reveal, delete, publish and
// extract-to-prompt actions. While shown it is registered with the
// pending-save guard, so leaving the skill (another skill, another screen,
// close, quit) asks "You have unsaved changes" first; staying or a failed
// save keeps the edits. Moving between the skill and its files keeps them.
// It holds the drafts and decides; the folder section (file tree and file
// pane), the file operations and the origin links are its parts.
class SkillEditorView : public QWidget
{
    Q_OBJECT

public:
    using RevealAction = std::function<void(const QString &path)>;
    // Confirms deleting a package entry; tests answer without a dialog.
    using DeleteConfirmation = std::function<bool(const QString &title, const QString &message)>;

    explicit SkillEditorView(LibraryModel *library, QWidget *parent = nullptr);
    ~SkillEditorView() override;

    // The container passes the selected skill and, for a file selection, its path.
    void openSkill(const QString &slug, const std::optional<QString> &focusPath);

    void setPublishSheetFactory(PublishSheetFactory factory);
    void setRevealAction(RevealAction reveal) { m_reveal = std::move(reveal); }
    void setQuestionRunner(UnsavedChangesQuestion::Runner runner) { m_questionRunner = std::move(runner); }
    void setDeleteConfirmation(DeleteConfirmation confirm);

    // --- Operations (buttons and menus call these) ---
    // Writes the draft (when dirty) and the selected file (when fileDirty);
    // true when nothing is left unsaved.
    bool save();
    // The pending-save guard's question; true when the edits are settled.
    bool settleEdits();
    // For an end that cannot ask: the unsaved edits go to a recovery copy,
    // offered back when the skill is next opened.
    PendingSaveAttempt keepEditsForLater();
    // The offered copy: back into the editor as unsaved edits, or deleted.
    void restoreRecovery();
    void discardRecovery();
    // A click in the file list: asks first while the selected file has edits.
    void requestFile(const QString &relativePath);
    void selectFile(const QString &relativePath);
    void beginFileOperation(SkillFileOperation::Kind kind);
    void performFileOperation(const SkillFileOperation &operation, const QString &value);
    void requestFileDelete();
    void performFileDelete(const QString &relativePath);
    void revealSelectedFile();
    void revealFolder();
    void deleteSkill();
    void publish();
    void extractSelectionToPrompt();
    QString defaultNewPath(const QString &fileName) const;

    // --- State (tests read it) ---
    const QString &slug() const { return m_slug; }
    const std::optional<Skill> &draft() const { return m_draft; }
    bool isDirty() const { return m_dirty; }
    bool isFileDirty() const { return m_fileDirty; }
    const std::optional<QString> &saveError() const { return m_saveError; }
    const QString &selectedRelativePath() const { return m_selectedRelativePath; }
    const QString &fileDraft() const { return m_fileDraft; }
    const std::optional<QString> &fileError() const { return m_fileError; }
    const QString &selectedText() const { return m_selectedText; }
    bool showsNotFound() const;
    // "editor", "folder", "unavailable".
    QString filePaneState() const;
    QString filePaneHeader() const;
    bool fileUnsavedShown() const;
    EntryHeaderView *header() const { return m_header; }
    EntryFieldsForm *form() const { return m_form; }
    CodeEditorView *fileEditor() const;
    QTreeView *fileTree() const;
    SkillFileTreeModel *fileTreeModel() const;
    QPushButton *saveButton() const { return m_save; }
    QMenu *moreMenu() const { return m_moreMenu; }
    QAction *publishAction() const { return m_publishAction; }
    QAction *extractAction() const { return m_extractAction; }
    QPushButton *renameButton() const;
    QPushButton *deleteFileButton() const;
    SkillFileOperationSheet *fileOperationSheet() const;
    QDialog *publishSheet() const { return m_publishSheet; }
    QStringList originLinks() const;
    UnavailableContentView *previewUnavailable() const;
    DraftRecoveryNotice *recoveryNotice() const { return m_recoveryNotice; }
    bool offersRecovery() const { return m_recovery.has_value(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

signals:
    // The skill went from Delete Skill: its editor goes with it, so the list,
    // where the keys go next, says so.
    void skillDeleted(const QString &name);

private:
    void load();
    void offerRecovery();
    void forgetRecovery();
    void handleFocus(const std::optional<QString> &focusPath);
    bool settleFileEdits();
    void libraryReloaded();
    void takeStoredPackageFields();
    void editorTextEdited(const QString &text);
    template <typename Change> void changeDraft(Change change);
    void markDirty();
    void showDraft();
    void refresh();
    void refreshFilePane();
    void refreshTree();
    void packageChanged();
    QList<SkillFileEntry> entries() const;
    std::optional<SkillFileEntry> selectedEntry(const QList<SkillFileEntry> &entries) const;
    void fail(const QString &message);

    LibraryModel *m_library;
    QString m_slug;
    std::optional<QString> m_focusPath;
    bool m_loaded = false;
    std::optional<Skill> m_draft;
    bool m_dirty = false;
    std::optional<QString> m_saveError;
    QString m_lastLoadedSlug;
    QString m_selectedRelativePath = QStringLiteral("SKILL.md");
    QString m_fileDraft;
    bool m_fileDirty = false;
    // A save runs (its package hash on a worker).
    bool m_saving = false;
    std::optional<QString> m_fileError;
    QString m_selectedText;
    std::optional<SkillDraftRecovery> m_recovery;
    PublishSheetFactory m_publishFactory;
    RevealAction m_reveal;
    UnsavedChangesQuestion::Runner m_questionRunner;

    EntryEditorFrame *m_frame;
    DraftRecoveryNotice *m_recoveryNotice;
    QPushButton *m_save;
    QPushButton *m_more;
    QMenu *m_moreMenu;
    QAction *m_publishAction;
    QAction *m_extractAction;
    EntryHeaderView *m_header;
    EntryFieldsForm *m_form;
    SkillFolderSection *m_folder;
    SkillOriginLinks *m_origin;
    SkillFileOperations *m_fileOperations;
    EntryEditorGuard *m_guard;
    QPointer<QDialog> m_publishSheet;
};
