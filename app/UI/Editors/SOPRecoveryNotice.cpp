#include "UI/Editors/SOPRecoveryNotice.h"

#include "Documents/SOPEditorModel.h"
#include "UI/Access/Announcer.h"
#include "UI/Editors/SOPDetailPresenter.h"

#include <QWidget>

SOPRecoveryNotice::SOPRecoveryNotice(
    std::shared_ptr<SOPEditorModel> editor, std::shared_ptr<SOPDetailPresenter> presenter, QWidget *screen)
    : QObject(screen)
    , m_editor(std::move(editor))
    , m_presenter(std::move(presenter))
    , m_screen(screen)
{
    acknowledgeCurrent();
}

void SOPRecoveryNotice::present()
{
    if (m_presenting || !m_editor->requiresRecoveryResolution())
        return;
    m_presenting = true;
    const SOPDetailPresenter::RecoveryChoice choice = m_presenter->recoveryNotice(
        m_screen, m_editor->recoveryDialogMessage(), m_editor->pendingRecovery().has_value());
    m_presenting = false;
    switch (choice) {
    case SOPDetailPresenter::RecoveryChoice::restore:
        m_editor->restoreRecovery();
        break;
    case SOPDetailPresenter::RecoveryChoice::discard:
        m_editor->discardRecovery();
        break;
    case SOPDetailPresenter::RecoveryChoice::reveal:
        m_presenter->revealInFiles(m_editor->recoveryFilePath());
        break;
    case SOPDetailPresenter::RecoveryChoice::keepForLater:
        return;
    }
    // Still unresolved (a failed restore or discard, or a reveal): the notice comes back.
    queue();
}

void SOPRecoveryNotice::queue()
{
    if (m_queued)
        return;
    m_queued = true;
    // After the outcome that brought it is heard (a failed save's reason):
    // the notice's window would otherwise drown it.
    Announcer::afterPending(this, [this] {
        m_queued = false;
        present();
    });
}

void SOPRecoveryNotice::acknowledgeCurrent()
{
    m_lastPresentationKey = m_editor->recoveryPresentationKey();
}

bool SOPRecoveryNotice::takeNewReason()
{
    const std::optional<QString> key = m_editor->recoveryPresentationKey();
    const bool changedToPresent = key && key != m_lastPresentationKey;
    m_lastPresentationKey = key;
    return changedToPresent;
}
