#include "UI/Editors/SOPPendingSaveRegistration.h"

#include "Documents/SOPEditorModel.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"
#include "UI/Editors/SOPDetailPresenter.h"

#include <QPointer>
#include <QWidget>

SOPPendingSaveRegistration::SOPPendingSaveRegistration(LibraryModel *library, QString sessionID,
    std::shared_ptr<SOPEditorModel> editor, std::shared_ptr<SOPDetailPresenter> presenter, QWidget *screen)
    : QObject(screen)
    , m_library(library)
    , m_sessionID(std::move(sessionID))
    , m_editor(std::move(editor))
    , m_presenter(std::move(presenter))
    , m_screen(screen)
{
}

void SOPPendingSaveRegistration::enlist()
{
    if (!m_library)
        return;
    PendingSaveCoordinator &saves = m_library->pendingSaveCoordinator();
    if (!m_token.isNull())
        saves.unregister(m_token);
    // Shared: the registration keeps the model alive while a failed save
    // still needs it, even after the screen is gone.
    const std::shared_ptr<SOPEditorModel> editor = m_editor;
    const std::shared_ptr<SOPDetailPresenter> presenter = m_presenter;
    const QPointer<QWidget> screen(m_screen);
    m_token = saves.registerEditor(
        m_sessionID,
        [editor, presenter, screen] {
            return editor->flushOrLeaveWithRecovery(
                [&](const QString &path) { return presenter->leaveWithRecovery(screen.data(), path); });
        },
        [editor] { return editor->writeRecoveryCopy(); },
        [editor] { return editor->saveStatus().isSaving(); });
}

void SOPPendingSaveRegistration::release()
{
    const bool clean = m_editor->flushPendingSave(SOPEditorModel::RecoveryOnFailure::write);
    // Edits kept in a verified copy by the user's choice need the screen no longer.
    if ((clean || m_editor->leftWithRecoveryKept()) && m_library && !m_token.isNull()) {
        m_library->pendingSaveCoordinator().unregister(m_token);
        m_token = QUuid();
    }
}
