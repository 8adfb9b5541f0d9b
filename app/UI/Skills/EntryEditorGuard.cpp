#include "UI/Skills/EntryEditorGuard.h"

#include "Model/LibraryModel.h"

#include <QEvent>
#include <QWidget>

EntryEditorGuard::EntryEditorGuard(LibraryModel *library, QWidget *editor,
    PendingSaveCoordinator::FlushAction settle, PendingSaveCoordinator::KeepsEditsForAction keepsEditsFor,
    PendingSaveCoordinator::KeepWithoutQuestionsAction keepForLater)
    : QObject(editor)
    , m_library(library)
    , m_editor(editor)
    , m_settle(std::move(settle))
    , m_keepsEditsFor(std::move(keepsEditsFor))
    , m_keepForLater(std::move(keepForLater))
{
    editor->installEventFilter(this);
}

void EntryEditorGuard::stop()
{
    m_stopped = true;
    m_editor->removeEventFilter(this);
    release();
}

bool EntryEditorGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && !m_stopped) {
        if (event->type() == QEvent::Show)
            enlist();
        else if (event->type() == QEvent::Hide && m_editor->window()->isVisible())
            release();
    }
    return QObject::eventFilter(watched, event);
}

void EntryEditorGuard::enlist()
{
    release();
    m_token = m_library->pendingSaveCoordinator().registerDocumentEditor(
        m_settle, m_keepsEditsFor, m_keepForLater);
}

void EntryEditorGuard::release()
{
    if (m_token.isNull())
        return;
    m_library->pendingSaveCoordinator().unregister(m_token);
    m_token = QUuid();
}
