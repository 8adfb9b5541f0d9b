#pragma once

#include "Documents/SOPDocumentAccess.h"
#include "Documents/SOPRecoveryStore.h"
#include "Library/Session.h"

#include <QWidget>

#include <memory>
#include <optional>

class CaptureCoordinator;
class FullDiskNotice;
class LibraryModel;
class QAction;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolBar;
class RecordingArchiveActions;
class SOPDetailActions;
class SOPDetailHeader;
class SOPDetailPresenter;
class SOPDraftUnavailable;
class SOPEditForm;
class SOPEditorModel;
class SOPPendingSaveRegistration;
class SOPPreview;
class SOPRecoveryNotice;
class SOPStepList;

// The SOP editor: the detail pane of the main window for one SOP session.
// Header (title, recovery notice, save status, edit/preview switch), the
// step list beside the edit form or the preview, or the "SOP Draft
// Unavailable" state with a retry; the toolbar with copy, open, reveal,
// rename and delete. While shown it is registered with the pending-save
// coordinator, so navigation, delete, transfers, close and quit save its
// edits first or keep them in a recovery copy. One screen per session id.
// This class lays the parts out and keeps them in step with the editor model.
class SOPDetailView : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        std::shared_ptr<SOPDetailPresenter> presenter; // standard dialogs when absent
        std::optional<SOPRecoveryStore> recoveryStore; // <storage root>/recovery/sops when absent
        std::optional<SOPDocumentAccess> documentAccess; // the SOP builder when absent
    };

    SOPDetailView(const Session &session, LibraryModel *library, CaptureCoordinator *coordinator,
        QWidget *parent = nullptr, Options options = {});
    // Saves or protects pending edits, as when the screen goes out of view.
    ~SOPDetailView() override;

    const Session &session() const { return m_session; }
    SOPEditorModel *editor() const { return m_editor.get(); }
    // The session's name when it has a non-empty one, else its id.
    QString displayName() const;
    bool isRegistered() const;

    // Parts, for tests and accessibility.
    QLabel *titleLabel() const;
    QLabel *saveStatusBadge() const;
    QPushButton *recoveryButton() const;
    QPushButton *editModeButton() const;
    QPushButton *previewModeButton() const;
    QWidget *splitView() const;
    QWidget *unavailableState() const;
    QLabel *unavailableDescription() const;
    QPushButton *retryButton() const;
    FullDiskNotice *fullDiskNotice() const { return m_fullDiskNotice; }
    SOPStepList *stepList() const { return m_stepList; }
    SOPEditForm *editForm() const { return m_form; }
    SOPPreview *preview() const { return m_preview; }
    QToolBar *toolbar() const;
    RecordingArchiveActions *archiveActions() const { return m_archive; }
    QAction *copyMarkdownAction() const;
    QAction *openMarkdownAction() const;
    QAction *revealAction() const;
    QAction *renameAction() const;
    QAction *deleteAction() const;

    // The toolbar's commands.
    void copyMarkdown();
    void openMarkdown();
    void revealInFiles();
    void requestRename();
    void requestDelete();
    // Shows the recovery notice until it is resolved or kept for later.
    void presentRecoveryNotice();
    // What a click on the title does: the edit form back at the document's fields.
    void showDocumentFields();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildContent(QWidget *parent);
    void refreshHeader();
    void refreshContent();
    void refreshSaveStatus();
    void refreshRecovery();
    void refreshAll();
    void appear();
    void disappear();
    void retryGeneration();
    QString unavailableReason() const;
    std::optional<QString> captureOutputFailureMessage() const;

    const Session m_session;
    LibraryModel *m_library;
    CaptureCoordinator *m_coordinator;
    std::shared_ptr<SOPDetailPresenter> m_presenter;
    // Shared: the pending-save registration keeps the model alive while a
    // failed save still needs it, even after this screen is gone.
    std::shared_ptr<SOPEditorModel> m_editor;
    bool m_shown = false;
    // The screen is going out of view (perhaps with its window): its last
    // save refreshes nothing.
    bool m_leaving = false;

    SOPDetailActions *m_actions = nullptr;
    SOPRecoveryNotice *m_recoveryNotice = nullptr;
    SOPPendingSaveRegistration *m_registration = nullptr;
    RecordingArchiveActions *m_archive = nullptr;
    QWidget *m_body = nullptr;
    SOPDetailHeader *m_header = nullptr;
    QStackedWidget *m_content = nullptr;
    QSplitter *m_split = nullptr;
    QStackedWidget *m_detail = nullptr;
    SOPStepList *m_stepList = nullptr;
    SOPEditForm *m_form = nullptr;
    SOPPreview *m_preview = nullptr;
    SOPDraftUnavailable *m_unavailable = nullptr;
    FullDiskNotice *m_fullDiskNotice = nullptr;
    // Whether the notice was last decided for a loaded document (unset: not yet).
};

// The detail router's factory for SOP sessions.
QWidget *makeSOPDetailView(
    const Session &session, LibraryModel *library, CaptureCoordinator *coordinator, QWidget *parent);
