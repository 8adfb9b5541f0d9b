#pragma once

#include "Documents/SOPDocumentAccess.h"
#include "Library/Session.h"

#include <QObject>

#include <memory>
#include <optional>

class LibraryModel;
class QAction;
class QToolBar;
class QWidget;
class SOPDetailPresenter;
class SOPEditorModel;
class StatusLine;

// The SOP editor's toolbar and its commands: copy and open sop.md, reveal the
// folder, rename and delete. Each saves pending edits first; failures go to
// the presenter's alert over the screen.
class SOPDetailActions : public QObject
{
    Q_OBJECT

public:
    struct Context
    {
        Session session;
        QString displayName;
        LibraryModel *library = nullptr;
        std::shared_ptr<SOPEditorModel> editor;
        std::shared_ptr<SOPDetailPresenter> presenter;
        SOPDocumentAccess access;
    };

    // The toolbar is made a child of `screen`, which also parents the dialogs.
    SOPDetailActions(Context context, QWidget *screen);

    QToolBar *toolbar() const { return m_toolbar; }
    QAction *copyMarkdownAction() const { return m_copy; }
    QAction *openMarkdownAction() const { return m_open; }
    QAction *revealAction() const { return m_reveal; }
    QAction *renameAction() const { return m_rename; }
    QAction *deleteAction() const { return m_delete; }
    // Where the toolbar's results show and are spoken (a copy made, say).
    StatusLine *statusLine() const { return m_status; }

    // Rename and delete wait while a recovery copy is unresolved.
    void setRecoveryPending(bool pending);

    void copyMarkdown();
    void openMarkdown();
    void revealInFiles();
    void requestRename();
    void requestDelete();

private:
    void buildToolbar();
    bool flushForFileAction();
    // Loads sop.json and brings sop.md up to date; the Markdown, or none after an alert.
    std::optional<QString> currentMarkdown();
    void deleteSOP();
    void failAction(const QString &message);

    const Context m_context;
    QWidget *m_screen;
    QToolBar *m_toolbar = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_open = nullptr;
    QAction *m_reveal = nullptr;
    QAction *m_rename = nullptr;
    QAction *m_delete = nullptr;
    StatusLine *m_status = nullptr;
};
