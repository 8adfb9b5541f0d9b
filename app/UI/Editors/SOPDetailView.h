#pragma once

#include "Documents/SOPDocumentAccess.h"
#include "Session/SOPRecoveryStore.h"
#include "Session/Session.h"

#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class CaptureCoordinator;
class LibraryModel;
class QAction;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolBar;
class RecordingArchiveActions;
class QToolButton;
class SOPDetailPresenter;
class SOPEditForm;
class SOPEditorModel;
class SOPPreview;
class SOPStepList;

// The SOP editor: the detail pane of the main window for one SOP session.
// Header (title, recovery notice, save status, edit/preview switch), the
// step list beside the edit form or the preview, or the "SOP Draft
// Unavailable" state with a retry; the toolbar with copy, open, reveal,
// rename and delete. While shown it is registered with the pending-save
// coordinator, so navigation, delete, transfers, close and quit save its
// edits first or keep them in a recovery copy. One screen per session id.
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
    bool isRegistered() const { return !m_guardToken.isNull(); }

    // Parts, for tests and accessibility.
    QLabel *titleLabel() const { return m_title; }
    QLabel *saveStatusBadge() const { return m_badge; }
    QPushButton *recoveryButton() const { return m_recoveryButton; }
    QPushButton *editModeButton() const { return m_editButton; }
    QPushButton *previewModeButton() const { return m_previewButton; }
    QWidget *splitView() const;
    QWidget *unavailableState() const { return m_unavailable; }
    QLabel *unavailableDescription() const { return m_unavailableText; }
    QPushButton *retryButton() const { return m_retry; }
    SOPStepList *stepList() const { return m_stepList; }
    SOPEditForm *editForm() const { return m_form; }
    SOPPreview *preview() const { return m_preview; }
    QToolBar *toolbar() const { return m_toolbar; }
    RecordingArchiveActions *archiveActions() const { return m_archive; }
    QAction *copyMarkdownAction() const { return m_copy; }
    QAction *openMarkdownAction() const { return m_open; }
    QAction *revealAction() const { return m_reveal; }
    QAction *renameAction() const { return m_rename; }
    QAction *deleteAction() const { return m_delete; }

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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildContent();
    QWidget *buildUnavailable();
    void buildToolbar();
    void refreshHeader();
    void refreshContent();
    void refreshSaveStatus();
    void refreshRecovery();
    void refreshAll();
    void queueRecoveryNotice();
    void appear();
    void disappear();
    bool flushForFileAction();
    // Loads sop.json and brings sop.md up to date; the Markdown, or none after an alert.
    std::optional<QString> currentMarkdown();
    void deleteSOP();
    std::optional<QString> captureOutputFailureMessage() const;
    void failAction(const QString &message);

    const Session m_session;
    LibraryModel *m_library;
    CaptureCoordinator *m_coordinator;
    std::shared_ptr<SOPDetailPresenter> m_presenter;
    SOPDocumentAccess m_access;
    std::shared_ptr<SOPEditorModel> m_editor;
    QUuid m_guardToken;
    std::optional<QString> m_lastPresentationKey;
    bool m_presentingRecovery = false;
    bool m_recoveryNoticeQueued = false;
    bool m_shown = false;
    // The screen is going out of view (perhaps with its window): its last
    // save refreshes nothing.
    bool m_leaving = false;

    QToolBar *m_toolbar = nullptr;
    RecordingArchiveActions *m_archive = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_open = nullptr;
    QAction *m_reveal = nullptr;
    QAction *m_rename = nullptr;
    QAction *m_delete = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_badgeIcon = nullptr;
    QPushButton *m_recoveryButton = nullptr;
    QPushButton *m_editButton = nullptr;
    QPushButton *m_previewButton = nullptr;
    QStackedWidget *m_content = nullptr;
    QSplitter *m_split = nullptr;
    QStackedWidget *m_detail = nullptr;
    SOPStepList *m_stepList = nullptr;
    SOPEditForm *m_form = nullptr;
    SOPPreview *m_preview = nullptr;
    QWidget *m_unavailable = nullptr;
    QLabel *m_unavailableText = nullptr;
    QPushButton *m_retry = nullptr;
};

// The detail router's factory for SOP sessions.
QWidget *makeSOPDetailView(
    const Session &session, LibraryModel *library, CaptureCoordinator *coordinator, QWidget *parent);
