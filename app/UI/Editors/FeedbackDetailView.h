#pragma once

#include "Library/ReviewBriefDraftRecovery.h"
#include "Library/Session.h"
#include "Model/PendingSaveAttempt.h"
#include "UI/Skills/UnsavedChangesQuestion.h"

#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class BrowserEvidenceView;
class CaptureCoordinator;
class DraftRecoveryNotice;
class FeedbackDetailPresenter;
class FullDiskNotice;
class LibraryModel;
class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class ReviewBriefRequest;
class ReviewBriefRequestSection;
class ScreenshotStrip;
class WalkthroughVideoRow;

// The detail screen of a review brief (kinds feedback and webFeedback): the
// header, the walkthrough video, the screenshot strip, the browser evidence
// panel and request.md with its inline editor; the toolbar copies prompts,
// hands the brief to an AI tool, opens or reveals request.md, renames and
// deletes. One instance serves every review brief: showSession() moves it to
// another recording and reloads request.md when the id changes or the screen
// comes back into view.
class FeedbackDetailView : public QWidget
{
    Q_OBJECT

public:
    FeedbackDetailView(LibraryModel *library, CaptureCoordinator *coordinator, QWidget *parent = nullptr,
        std::shared_ptr<FeedbackDetailPresenter> presenter = {});
    ~FeedbackDetailView() override;

    void showSession(const Session &session);
    const Session &session() const { return m_session; }
    QString displayName() const;

    // Where recording-wide actions attach: the screen's toolbar (an "Export"
    // menu goes at its end) and a slot along the bottom edge for a banner
    // about the recording's archive state. The screen takes the banner
    // (nullptr removes it).
    QToolBar *toolbar() const { return m_toolbar; }
    void setArchiveBanner(QWidget *banner);
    QWidget *archiveBanner() const { return m_archiveBanner; }

    // The toolbar's commands.
    void reload();
    void copyReadPrompt();
    void copyFullPrompt();
    void requestRename();
    void requestDelete();
    void openExternally();
    void revealInFiles();
    enum class AITool { claude, gemini, codex };
    void handOver(AITool tool);

    // Parts, for tests.
    ReviewBriefRequest *request() const { return m_request; }
    ReviewBriefRequestSection *requestSection() const { return m_requestSection; }
    WalkthroughVideoRow *videoRow() const { return m_video; }
    ScreenshotStrip *screenshotStrip() const { return m_strip; }
    BrowserEvidenceView *evidencePanel() const { return m_evidence; }
    bool showsEvidencePanel() const;
    QLabel *titleLabel() const { return m_title; }
    QLabel *kindLabel() const { return m_kind; }
    QLabel *createdLabel() const { return m_created; }
    QAction *copyPromptAction() const { return m_copyPrompt; }
    QAction *editAction() const { return m_edit; }
    QMenu *moreMenu() const { return m_more; }
    QAction *moreAction(const QString &title) const;
    DraftRecoveryNotice *recoveryNotice() const { return m_recoveryNotice; }
    FullDiskNotice *fullDiskNotice() const { return m_fullDiskNotice; }
    bool offersRecovery() const { return m_keptEdits.has_value(); }

    // For an end that cannot ask (a signal, logout): unsaved edits of
    // request.md go to a recovery copy, offered back when the recording is
    // shown next.
    PendingSaveAttempt keepEditsForLater();
    // Before the screen leaves the edits (another recording, a capture's end):
    // "You have unsaved changes", as every editor asks. False to stay.
    bool settleEdits();
    // Tests answer the question through a runner instead of a dialog.
    void setQuestionRunner(UnsavedChangesQuestion::Runner runner) { m_questionRunner = std::move(runner); }

    // "please read: '<path with every ' as \'>'".
    static QString readPrompt(const QString &requestPath);

signals:
    // Every showSession(), renames included: recording-wide actions follow it.
    void sessionShown(const Session &session);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildToolbar();
    void offerKeptEdits();
    void restoreKeptEdits();
    void forgetKeptEdits();
    // Registered with the pending-save guard while edits are unsaved on screen.
    void guardEdits();
    QWidget *buildHeader();
    void refreshHeader();
    void refreshSections();
    void refreshActions();
    void adoptRebuiltRequest();

    LibraryModel *m_library;
    CaptureCoordinator *m_coordinator;
    std::shared_ptr<FeedbackDetailPresenter> m_presenter;
    Session m_session;
    ReviewBriefRequest *m_request;

    QToolBar *m_toolbar = nullptr;
    QAction *m_copyPrompt = nullptr;
    QAction *m_edit = nullptr;
    QMenu *m_more = nullptr;
    QToolButton *m_moreButton = nullptr;
    QAction *m_openExternally = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_kind = nullptr;
    QLabel *m_created = nullptr;
    WalkthroughVideoRow *m_video = nullptr;
    ScreenshotStrip *m_strip = nullptr;
    BrowserEvidenceView *m_evidence = nullptr;
    ReviewBriefRequestSection *m_requestSection = nullptr;
    QVBoxLayout *m_bottomSlot = nullptr;
    QWidget *m_archiveBanner = nullptr;
    DraftRecoveryNotice *m_recoveryNotice = nullptr;
    FullDiskNotice *m_fullDiskNotice = nullptr;
    std::optional<ReviewBriefDraftRecovery> m_keptEdits;
    // Shown, or hidden only with its whole window (during a capture).
    bool m_onScreen = false;
    QUuid m_guardToken;
    UnsavedChangesQuestion::Runner m_questionRunner;
};
