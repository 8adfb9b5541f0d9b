#include "Model/LibrarySessionOperations.h"

#include "Core/PathComponent.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Library/DraftRecoveryStore.h"
#include "Library/ProjectStore.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Model/LibraryModel.h"

#include <QDateTime>
#include <QDir>

namespace {

const QString cleanupUnavailableText
    = QStringLiteral("Cleanup stopped because a selected recording is unfinished or unavailable.");
const QString cleanupRefusedText
    = QStringLiteral("Save or resolve pending edits before deleting recordings.");

} // namespace

Session LibrarySessionOperations::recordFromFolder(const QString &id) const
{
    if (!PathComponent::isSafe(id)) {
        Session session;
        session.id = id;
        session.createdAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        session.kind = SessionKind::workflow;
        return session;
    }
    return SessionStore::loadSession(SessionStore::folderFor(id));
}

bool LibrarySessionOperations::renameSession(const QString &id, const QString &name)
{
    m_model.setLastError(std::nullopt);
    if (m_model.recordingTransferInProgress())
        return false;
    if (m_model.pendingSaveCoordinator().attemptSave().isFailed())
        return false;
    try {
        PathComponent::require(id, QStringLiteral("session id"));
        SessionStore::rename(id, name);
    } catch (const TandrelError &error) {
        m_model.setLastError(error.description());
        return false;
    }
    m_model.reload();
    return true;
}

bool LibrarySessionOperations::deleteSession(const QString &id)
{
    m_model.setLastError(std::nullopt);
    if (m_model.recordingTransferInProgress())
        return false;
    if (m_model.pendingSaveCoordinator().attemptSave().isFailed())
        return false;
    if (!PathComponent::isSafe(id)) {
        m_model.setLastError(QStringLiteral("Invalid session id: \"%1\"").arg(id));
        return false;
    }

    // The recovery copy of an SOP may be the only copy of unsaved edits, so it
    // goes only after the folder is gone; a failed folder delete keeps both.
    const Session record = recordFromFolder(id);
    try {
        SessionStore::deleteSession(id);
    } catch (const TandrelError &error) {
        m_model.setLastError(error.description());
        return false;
    }

    if (record.kind == SessionKind::sop)
        removeRecoveryCopy(id);
    if (record.kind == SessionKind::feedback || record.kind == SessionKind::webFeedback) {
        // Kept edits of a review brief that no longer exists are only clutter.
        try {
            DraftRecoveryStore::forgetReviewBrief(id);
        } catch (const TandrelError &error) {
            TandrelLog::line(error.description());
        }
    }

    try {
        unlinkFromProjects(id);
    } catch (const TandrelError &error) {
        m_model.setLastError(error.description());
        return false;
    }
    const std::optional<LibrarySelection> &selection = m_model.selection();
    if (selection && *selection == LibrarySelection::session(id))
        m_model.publishSelection(std::nullopt);
    m_model.reload();
    return true;
}

void LibrarySessionOperations::removeRecoveryCopy(const QString &sessionID)
{
    // The recording is gone already, so a copy that stays behind is only
    // clutter: the delete still counts as done, and the leftover is logged.
    const SOPRecoveryStore &store = m_model.sopRecoveryStore();
    const QString path = store.fileURL(sessionID);
    if (!store.fileManager().fileExists(path))
        return;
    try {
        store.removeItem(path);
    } catch (const TandrelError &error) {
        TandrelLog::line(
            QStringLiteral("SOP recovery file retained at %1: %2").arg(path, error.description()));
    }
}

void LibrarySessionOperations::unlinkFromProjects(const QString &sessionID)
{
    for (Project project : ProjectStore::listProjects()) {
        bool changed = false;
        for (ProjectStep &step : project.steps) {
            if (step.sessionId && *step.sessionId == sessionID) {
                step.sessionId.reset();
                step.status = ProjectStepStatus::notStarted;
                changed = true;
            }
        }
        if (changed) {
            project.updatedAt = QDateTime::currentDateTimeUtc();
            ProjectStore::save(project);
        }
    }
}

QSet<QString> LibrarySessionOperations::deleteCompletedSessions(const QStringList &ids)
{
    QSet<QString> deleted;
    m_model.setLastError(std::nullopt);
    for (const QString &id : ids) {
        std::optional<SessionMeta> meta;
        if (PathComponent::isSafe(id))
            meta = SessionMeta::read(QDir(recordFromFolder(id).folder).filePath(QStringLiteral("meta.json")));
        if (!meta || !meta->final) {
            m_model.setLastError(cleanupUnavailableText);
            return deleted;
        }
        if (!deleteSession(id)) {
            if (!m_model.lastError())
                m_model.setLastError(cleanupRefusedText);
            return deleted;
        }
        deleted.insert(id);
    }
    return deleted;
}
