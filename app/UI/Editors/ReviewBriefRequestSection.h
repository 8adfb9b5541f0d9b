#pragma once

#include "UI/Access/StatusLine.h"
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class CaptureCoordinator;
class CodeEditorView;
class ElidedLabel;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class ReviewBriefRequest;

// The review brief's request.md: the rendered preview or the inline editor,
// Save (Ctrl+S) and Revert, the unsaved-changes mark, the status line, a
// red banner offering to generate a missing or failed brief again, and a
// banner offering a newer brief that arrived on disk while edits were open.
class ReviewBriefRequestSection : public QWidget
{
    Q_OBJECT

public:
    // Links in the preview go to openLink, and only http(s) and mailto ones.
    ReviewBriefRequestSection(ReviewBriefRequest *request, CaptureCoordinator *coordinator,
        std::function<void(const QUrl &)> openLink, QWidget *parent = nullptr);

    // Parts, for tests.
    QWidget *banner() const { return m_banner; }
    QLabel *bannerMessage() const { return m_bannerMessage; }
    QPushButton *retryButton() const { return m_retry; }
    QWidget *newerBanner() const { return m_newerBanner; }
    QPushButton *showNewerButton() const { return m_showNewer; }
    QPushButton *keepEditsButton() const { return m_keepEdits; }
    ElidedLabel *pathLabel() const { return m_path; }
    QWidget *unsavedMark() const { return m_unsaved; }
    StatusLine *statusLabel() const { return m_status; }
    QPushButton *modeButton() const { return m_mode; }
    QTextBrowser *preview() const { return m_preview; }
    CodeEditorView *editor() const { return m_editor; }
    QPushButton *revertButton() const { return m_revert; }
    QPushButton *saveButton() const { return m_save; }
    bool showsEditor() const;

    static bool isFollowableLink(const QUrl &url);

private:
    QWidget *buildBanner();
    QWidget *buildNewerBanner();
    QWidget *buildHeader();
    QWidget *buildEditorPage();
    void refreshText();
    void refreshState();
    void refreshPreviewIfStale();
    void showPage(QWidget *page);
    void returnFocusToText();
    void retry();

    ReviewBriefRequest *m_request;
    CaptureCoordinator *m_coordinator;
    std::function<void(const QUrl &)> m_openLink;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerMessage = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_newerBanner = nullptr;
    QPushButton *m_showNewer = nullptr;
    QPushButton *m_keepEdits = nullptr;
    ElidedLabel *m_path = nullptr;
    QWidget *m_unsaved = nullptr;
    StatusLine *m_status = nullptr;
    quint64 m_statusSerial = 0;
    QPushButton *m_mode = nullptr;
    QStackedWidget *m_body = nullptr;
    QTextBrowser *m_preview = nullptr;
    QWidget *m_editorPage = nullptr;
    CodeEditorView *m_editor = nullptr;
    QPushButton *m_revert = nullptr;
    QPushButton *m_save = nullptr;
    QString m_previewText;
};
