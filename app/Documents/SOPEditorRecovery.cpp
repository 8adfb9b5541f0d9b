// The recovery side of SOPEditorModel: finding copies at load, protecting
// edits that could not be saved, and the user's restore and discard.
#include "Documents/SOPEditorModel.h"

#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Core/TandrelLog.h"

#include <QLocale>

namespace {

QString describe(const std::exception &error)
{
    if (const auto *tandrel = dynamic_cast<const TandrelError *>(&error))
        return tandrel->description();
    return QString::fromUtf8(error.what());
}

QString orUnknown(const std::optional<QString> &description)
{
    return description.value_or(QStringLiteral("unknown error"));
}

} // namespace

void SOPEditorModel::discoverRecovery(const std::optional<SOPDocument> &canonical)
{
    SOPRecoveryReconciliation result;
    try {
        result = m_recoveryStore.reconcileRecovery(canonical, m_session.id);
    } catch (const std::exception &error) {
        publishPendingRecovery(std::nullopt);
        publishRecoveryIssue(QStringLiteral("Tandrel found a recovery file at ") + recoveryFilePath()
            + QStringLiteral(", but it is invalid or unreadable: ") + describe(error));
        return;
    }
    publishPendingRecovery(result.pendingRecovery);
    if (!result.retainedRecoveryAt) {
        publishRecoveryIssue(std::nullopt);
        return;
    }
    publishRecoveryIssue(
        QStringLiteral(
            "These recovered edits are already saved, but Tandrel couldn't remove the recovery copy at ")
        + *result.retainedRecoveryAt + QStringLiteral(": ") + orUnknown(result.clearFailureDescription));
}

void SOPEditorModel::reconcileAfterSave(const SOPDocument &saved)
{
    SOPRecoveryReconciliation result;
    try {
        result = m_recoveryStore.reconcileRecovery(saved, m_session.id);
    } catch (const std::exception &error) {
        publishPendingRecovery(std::nullopt);
        publishRecoveryIssue(
            QStringLiteral("SOP edits were saved, but Tandrel couldn't validate the recovery at ")
            + recoveryFilePath() + QStringLiteral(": ") + describe(error));
        return;
    }
    publishPendingRecovery(result.pendingRecovery);
    if (!result.retainedRecoveryAt) {
        publishRecoveryIssue(std::nullopt);
        return;
    }
    publishRecoveryIssue(
        QStringLiteral("SOP edits were saved, but the already-committed recovery copy remains at ")
        + *result.retainedRecoveryAt + QStringLiteral(": ") + orUnknown(result.clearFailureDescription));
}

QString SOPEditorModel::recoveryDialogMessage() const
{
    QString message;
    if (m_pendingRecovery) {
        const QLocale locale;
        const QDateTime local = m_pendingRecovery->recoveredAt.toLocalTime();
        message = QStringLiteral("Tandrel found protected edits recovered at ")
            + locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ")
            + locale.toString(local.time(), QLocale::ShortFormat) + QStringLiteral(".");
    } else {
        message = QStringLiteral("Tandrel can't safely validate this recovery file.");
    }
    if (m_recoveryIssue)
        message += QLatin1Char(' ') + *m_recoveryIssue;
    message += QStringLiteral(" Resolve or explicitly keep this recovery before editing. Recovery file: ")
        + recoveryFilePath();
    return message;
}

std::optional<QString> SOPEditorModel::recoveryPresentationKey() const
{
    if (!requiresRecoveryResolution())
        return std::nullopt;
    const double seconds = m_pendingRecovery
        ? static_cast<double>(m_pendingRecovery->recoveredAt.toMSecsSinceEpoch()) / 1000.0
        : -1.0;
    return TandrelJson::doubleText(seconds) + QLatin1Char('|') + m_recoveryIssue.value_or(QString());
}

void SOPEditorModel::restoreRecovery()
{
    if (!m_pendingRecovery)
        return;
    cancelScheduledSave();
    publishSaveStatus(SOPSaveStatus::saving());
    const SOPRecoveryEnvelope envelope = *m_pendingRecovery;
    SOPRecoveryRestoreResult result;
    try {
        result = m_recoveryStore.restore(envelope, m_session.id,
            [this](const SOPDocument &document) { return m_access.save(document, m_session); });
    } catch (const std::exception &error) {
        const QString text = QStringLiteral("Tandrel couldn't restore the recovery at ") + recoveryFilePath()
            + QStringLiteral(": ") + describe(error);
        publishRecoveryIssue(text);
        publishSaveStatus(SOPSaveStatus::error(text));
        return;
    }
    // The user chose the copy over what the files held.
    m_readFingerprints = diskFingerprints();
    publishDocument(result.document);
    publishSelectedStepID(result.document.steps.isEmpty()
            ? std::nullopt
            : std::optional<QString>(result.document.steps.first().id));
    m_isDirty = false;
    m_leaveWithRecoveryAccepted = false;
    publishPendingRecovery(std::nullopt);
    publishSaveStatus(SOPSaveStatus::saved());
    if (!result.recoveryRetainedAt) {
        publishRecoveryIssue(std::nullopt);
        return;
    }
    publishRecoveryIssue(
        QStringLiteral(
            "Recovered edits were saved to sop.json, but Tandrel couldn't remove the recovery copy at ")
        + recoveryFilePath() + QStringLiteral(": ") + orUnknown(result.clearFailureDescription));
}

void SOPEditorModel::discardRecovery()
{
    const QString path = recoveryFilePath();
    try {
        if (m_recoveryStore.fileManager().fileExists(path))
            m_recoveryStore.removeItem(path);
    } catch (const std::exception &error) {
        publishRecoveryIssue(QStringLiteral("Tandrel couldn't discard the recovery at ") + path
            + QStringLiteral(": ") + describe(error));
        return;
    }
    m_leaveWithRecoveryAccepted = false;
    publishPendingRecovery(std::nullopt);
    publishRecoveryIssue(std::nullopt);
}

bool SOPEditorModel::writeRecoveryCopy()
{
    if (!m_document)
        return false;
    using Kind = SOPRecoveryProtectionResult::Kind;
    const SOPRecoveryProtectionResult result
        = m_recoveryStore.protectCurrentDocument(*m_document, m_session.id);
    switch (result.kind) {
    case Kind::protectedCopy:
        publishPendingRecovery(result.envelope);
        publishRecoveryIssue(std::nullopt);
        return true;
    case Kind::conflict: {
        const QString issue = QStringLiteral(
            "Current edits could not be protected because this file contains different kept recovery edits. "
            "Restore or discard the kept recovery first.");
        TandrelLog::line(issue + QStringLiteral(" Recovery file: ") + recoveryFilePath());
        publishPendingRecovery(result.envelope);
        publishRecoveryIssue(issue, false);
        return false;
    }
    case Kind::invalidExisting:
        publishRecoveryIssue(
            QStringLiteral("Current edits could not be protected because the existing recovery at ")
            + result.path + QStringLiteral(" is invalid or unreadable: ") + result.message);
        return false;
    case Kind::failed:
        publishRecoveryIssue(QStringLiteral("Current edits could not be protected at ") + result.path
            + QStringLiteral(": ") + result.message);
        return false;
    }
    return false;
}
