#pragma once

#include "Library/InterviewTool.h"
#include "Library/Session.h"
#include "UI/Library/NameSheet.h"
#include "UI/Skills/SkillInstallSheet.h"
#include <QMessageBox>

#include <QPointer>
#include <QWidget>

#include <optional>

class CaptureCoordinator;
class FullDiskNotice;
class LibraryModel;
class NameSheet;
class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class QTextBrowser;
class QToolButton;
class RecordingArchiveActions;
class SkillFileWatch;
class SkillInstallSheet;

// The workflow session screen: the recording's process draft with inline
// Markdown, the AI interview that ends in out/SKILL.md (then offered for the
// skill vault), and reveal, rename and delete. One instance follows whichever
// session it is handed.
class SessionDetailView : public QWidget
{
    Q_OBJECT

public:
    // The coordinator tells a capture still running from one cut short.
    SessionDetailView(LibraryModel *library, CaptureCoordinator *coordinator, QWidget *parent = nullptr);

    // Shows the session; a new id (or a screen shown anew) reloads the draft and
    // ends the watch of the previous session.
    void setSession(const Session &session);
    // The screen left the detail column: the watch stops.
    void leave();

    const Session &session() const { return m_session; }
    const QString &processDoc() const { return m_processDoc; }
    const std::optional<QString> &installedSkillName() const { return m_installedSkillName; }
    QString headerTitle() const;
    QString headerIdLine() const;
    QString installedBadgeText() const;
    QTextBrowser *draftView() const { return m_draft; }
    FullDiskNotice *fullDiskNotice() const { return m_fullDiskNotice; }
    QAction *editDraftAction() const { return m_editDraft; }
    QMenu *interviewMenu() const { return m_interviewMenu; }
    QMenu *moreMenu() const { return m_moreMenu; }
    QToolButton *interviewButton() const { return m_interviewButton; }
    RecordingArchiveActions *archiveActions() const { return m_archive; }
    SkillFileWatch *skillWatch() const { return m_watch; }
    SkillInstallSheet *pendingSkillSheet() const { return m_pendingSheet; }
    NameSheet *renameSheet() const { return m_renameSheet; }
    QMessageBox *deleteConfirmation() const { return m_deleteConfirmation; }

    static QString placeholderDraft();
    static QString cutShortDraft(const Session &session);
    static QString diskFullDraft(const Session &session);
    static QString unfinishedDraft(const Session &session);

private:
    void reload();
    // process.md, or what stands in its place, as meta.json says now.
    void refreshDraft();
    void refreshHeader();
    void startInterview(InterviewTool tool);
    void presentSkillSheet(const QString &path);
    void presentRename();
    void presentDelete();

    LibraryModel *m_library;
    CaptureCoordinator *m_coordinator;
    Session m_session;
    bool m_active = false;
    QString m_processDoc;
    std::optional<QString> m_installedSkillName;

    QLabel *m_title;
    QLabel *m_idLine;
    QLabel *m_created;
    QLabel *m_badge;
    QTextBrowser *m_draft;
    FullDiskNotice *m_fullDiskNotice = nullptr;
    RecordingArchiveActions *m_archive = nullptr;
    QAction *m_editDraft;
    QToolButton *m_interviewButton;
    QMenu *m_interviewMenu;
    QMenu *m_moreMenu;
    SkillFileWatch *m_watch;
    QPointer<SkillInstallSheet> m_pendingSheet;
    QPointer<NameSheet> m_renameSheet;
    QPointer<QMessageBox> m_deleteConfirmation;
};
