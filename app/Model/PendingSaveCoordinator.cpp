#include "Model/PendingSaveCoordinator.h"

PendingSaveCoordinator &PendingSaveCoordinator::shared()
{
    static PendingSaveCoordinator coordinator;
    return coordinator;
}

QUuid PendingSaveCoordinator::registerEditor(
    const QString &sessionID, FlushAction flush, WriteRecoveryAction writeRecovery, IsSavingAction isSaving)
{
    const QUuid token = QUuid::createUuid();
    m_registration = Registration { token, sessionID, std::move(flush), std::move(writeRecovery),
        std::move(isSaving), {}, {}, false };
    return token;
}

QUuid PendingSaveCoordinator::registerDocumentEditor(
    FlushAction flush, KeepsEditsForAction keepsEditsFor, KeepWithoutQuestionsAction keepWithoutQuestions)
{
    const QUuid token = QUuid::createUuid();
    m_registration = Registration { token, QString(), std::move(flush), {}, {}, std::move(keepsEditsFor),
        std::move(keepWithoutQuestions), true };
    return token;
}

void PendingSaveCoordinator::unregister(const QUuid &token)
{
    if (m_registration && m_registration->token == token)
        m_registration.reset();
}

PendingSaveAttempt PendingSaveCoordinator::attemptSave()
{
    // A copy serves the whole attempt: the editor may (un)register from inside
    // its own actions, which must not change what this attempt calls or reports.
    if (!m_registration)
        return PendingSaveAttempt::clear();
    const Registration registration = *m_registration;

    m_isFlushing = true;
    const bool flushed = registration.flush ? registration.flush() : true;
    if (flushed) {
        m_isFlushing = false;
        return PendingSaveAttempt::clear();
    }
    if (registration.asksItself) {
        m_isFlushing = false;
        return PendingSaveAttempt::declined();
    }
    const bool recoveryWritten = registration.writeRecovery ? registration.writeRecovery() : false;
    m_isFlushing = false;
    return PendingSaveAttempt::failed(registration.sessionID, recoveryWritten);
}

PendingSaveAttempt PendingSaveCoordinator::attemptSaveWithoutQuestions()
{
    if (m_registration && m_registration->asksItself) {
        const Registration registration = *m_registration;
        if (!registration.keepWithoutQuestions)
            return PendingSaveAttempt::declined();
        return registration.keepWithoutQuestions();
    }
    return attemptSave();
}

PendingSaveAttempt PendingSaveCoordinator::attemptSaveBefore(
    const std::optional<LibrarySelection> &destination)
{
    if (m_registration && m_registration->keepsEditsFor && m_registration->keepsEditsFor(destination))
        return PendingSaveAttempt::clear();
    return attemptSave();
}

bool PendingSaveCoordinator::isSaving() const
{
    if (m_isFlushing)
        return true;
    if (m_registration && m_registration->isSaving)
        return m_registration->isSaving();
    return false;
}
