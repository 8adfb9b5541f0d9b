#pragma once

#include "Model/PendingSaveCoordinator.h"

#include <QObject>
#include <QUuid>

class LibraryModel;
class QWidget;

// A skill or prompt editor's place with the pending-save guard: registered
// while the editor is shown, so leaving it (another entry, another screen,
// close, quit) settles its edits first. Hidden with its whole window (during a
// capture, say) the edits are still there: they stay guarded, so a signal or
// logout keeps them.
class EntryEditorGuard : public QObject
{
    Q_OBJECT

public:
    EntryEditorGuard(LibraryModel *library, QWidget *editor, PendingSaveCoordinator::FlushAction settle,
        PendingSaveCoordinator::KeepsEditsForAction keepsEditsFor,
        PendingSaveCoordinator::KeepWithoutQuestionsAction keepForLater);

    // Ends the registration for good; the editor calls it as it goes away,
    // before the state the actions read is gone.
    void stop();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enlist();
    void release();

    LibraryModel *m_library;
    QWidget *m_editor;
    PendingSaveCoordinator::FlushAction m_settle;
    PendingSaveCoordinator::KeepsEditsForAction m_keepsEditsFor;
    PendingSaveCoordinator::KeepWithoutQuestionsAction m_keepForLater;
    QUuid m_token;
    bool m_stopped = false;
};
