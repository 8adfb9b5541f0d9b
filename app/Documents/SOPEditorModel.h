#pragma once

#include "Documents/SOPDocument.h"
#include "Documents/SOPDocumentAccess.h"
#include "Documents/SOPDocumentListField.h"
#include "Documents/SOPDocumentTextField.h"
#include "Documents/SOPEditorMode.h"
#include "Documents/SOPRecoveryEnvelope.h"
#include "Documents/SOPRecoveryStore.h"
#include "Documents/SOPSaveStatus.h"
#include "Library/Session.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTimer;

using OptionalSOPDocument = std::optional<SOPDocument>;
Q_DECLARE_METATYPE(OptionalSOPDocument)

// The editing state of one opened SOP session: the document from sop.json,
// the selected step, the save status, the pane mode and the recovery copies
// that protect edits which could not be saved. Every edit publishes a new
// document and is written through the SOP builder half a second after the
// last one; step insertions and deletions, selection changes and anything
// that leaves the editor save at once. While a recovery copy or a recovery
// problem waits for the user, edits are dropped. There is no undo and no
// merge with other writers of sop.json: a save that finds sop.json or sop.md
// changed on disk since the editor read or wrote them asks before replacing
// them. Main thread only.
class SOPEditorModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(OptionalSOPDocument document READ document NOTIFY documentChanged)
    Q_PROPERTY(QString selectedStepID READ selectedStepIDText NOTIFY selectedStepIDChanged)
    Q_PROPERTY(SOPSaveStatus saveStatus READ saveStatus NOTIFY saveStatusChanged)
    Q_PROPERTY(SOPEditorMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool requiresRecoveryResolution READ requiresRecoveryResolution NOTIFY recoveryChanged)

public:
    static constexpr int autosaveDelayMs = 500;

    // Whether a failed save tries to keep the edits in a recovery copy.
    enum class RecoveryOnFailure { skip, write };
    // Asked when the edits cannot be saved but a verified recovery copy holds
    // them: true lets the caller go on with the copy kept. Gets the copy's path.
    using LeaveWithRecoveryQuestion = std::function<bool(const QString &recoveryPath)>;
    // Asked when a save finds the SOP's files changed on disk since they were
    // read: replace them with the edits, load the files on disk (dropping the
    // edits), or keep the edits here unsaved. Gets sop.json's path. Without a
    // question the edits are kept unsaved.
    enum class ChangedOnDiskChoice { replace, loadFromDisk, keepEdits };
    using ChangedOnDiskQuestion = std::function<ChangedOnDiskChoice(const QString &path)>;

    // Loads at once.
    SOPEditorModel(Session session, SOPRecoveryStore recoveryStore,
        SOPDocumentAccess access = SOPDocumentAccess::builder(), QObject *parent = nullptr);
    // Cancels a scheduled save; saves nothing.
    ~SOPEditorModel() override;

    void setChangedOnDiskQuestion(ChangedOnDiskQuestion question) { m_changedOnDisk = std::move(question); }

    // --- State ---
    const std::optional<SOPDocument> &document() const { return m_document; }
    const std::optional<QString> &selectedStepID() const { return m_selectedStepID; }
    QString selectedStepIDText() const { return m_selectedStepID.value_or(QString()); }
    const SOPSaveStatus &saveStatus() const { return m_saveStatus; }
    // An edit, save or restore began since the last load. Until then there is no
    // save state to show: a load error is the unavailable pane's to tell.
    bool hasSaveActivity() const { return m_hasSaveActivity; }
    const std::optional<SOPRecoveryEnvelope> &pendingRecovery() const { return m_pendingRecovery; }
    const std::optional<QString> &recoveryIssue() const { return m_recoveryIssue; }
    SOPEditorMode mode() const { return m_mode; }
    void setMode(SOPEditorMode mode);
    const Session &session() const { return m_session; }
    const SOPRecoveryStore &recoveryStore() const { return m_recoveryStore; }
    // The session's recovery file (whether or not it exists).
    QString recoveryFilePath() const;
    bool isDirty() const { return m_isDirty; }
    bool hasScheduledSave() const;
    // Milliseconds until the scheduled save; -1 without one.
    int scheduledSaveRemainingMs() const;

    std::optional<SOPStep> selectedStep() const;
    bool requiresRecoveryResolution() const
    {
        return m_pendingRecovery.has_value() || m_recoveryIssue.has_value();
    }

    // --- Loading and selection ---
    void reload();
    // Saves pending edits first; the selection stays when that fails.
    void selectStep(const std::optional<QString> &id);
    // Selects the target of a step operation after saving; false stops the operation.
    bool selectStepForAction(const QString &id);

    // --- Step operations (each selects the step it acts on) ---
    bool canMoveStep(const QString &id, qint64 offset) const;
    void moveStep(const QString &id, qint64 offset);
    void duplicateStep(const QString &id);
    void setStepIncluded(const QString &id, bool included);
    void deleteStep(const QString &id);
    void addManualStep();

    // --- Field edits (each write commits, even with an unchanged value) ---
    QString documentText(SOPDocumentTextField field) const;
    void setDocumentText(SOPDocumentTextField field, const QString &text);
    // The list as one text, one entry per line.
    QString documentLines(SOPDocumentListField field) const;
    // Splits at every newline character; entries are kept as typed, empty ones too.
    void setDocumentLines(SOPDocumentListField field, const QString &text);
    void setSelectedStepIncluded(bool included);
    void setSelectedStepType(SOPStepType type);
    void setSelectedStepInstruction(const QString &instruction);
    QString selectedDetails() const;
    // An empty text stores no details.
    void setSelectedDetails(const QString &details);

    // --- Saving ---
    // (Re)starts the half-second wait before the autosave.
    void scheduleSave();
    // Saves a dirty document now; true when nothing is left unsaved.
    bool performSave(RecoveryOnFailure onFailure);
    // Cancels the scheduled save and saves at once.
    bool flushPendingSave(RecoveryOnFailure onFailure);
    // For everything that leaves the editor (navigation, delete, transfers,
    // quit): saves; when that fails but a verified recovery copy holds exactly
    // the current edits, asks whether to go on with the copy kept. True when
    // the caller may go on.
    bool flushOrLeaveWithRecovery(const LeaveWithRecoveryQuestion &question);
    // The user chose to go on with the recovery copy kept, and it still holds the edits.
    bool leftWithRecoveryKept() const;
    // A verified recovery copy holds exactly the current in-memory document.
    bool recoveryProtectsCurrentEdits() const;

    // --- Recovery ---
    QString recoveryDialogMessage() const;
    // Present exactly while recovery needs resolution; changes with the copy's time and the issue.
    std::optional<QString> recoveryPresentationKey() const;
    void restoreRecovery();
    void discardRecovery();
    // Protects the current document in a recovery copy; true when an equal copy is on disk.
    bool writeRecoveryCopy();

signals:
    void documentChanged();
    void selectedStepIDChanged();
    void saveStatusChanged();
    void recoveryChanged();
    void modeChanged();

private:
    // sop.json and sop.md as they are on disk now.
    QStringList diskFingerprints() const;
    // False when the files changed on disk and the user did not choose to replace them.
    bool mayReplaceFilesOnDisk();
    void discoverRecovery(const std::optional<SOPDocument> &canonical);
    void reconcileAfterSave(const SOPDocument &saved);
    void commitEdit(SOPDocument edited);
    void cancelScheduledSave();
    void autosave();
    // Applies `edit` to a copy of the selected step and commits it.
    void editSelectedStep(const std::function<void(SOPStep &)> &edit);
    // Guard shared by the step operations: not blocked, and the target selected after a save.
    bool prepareStepOperation(const QString &id);

    void publishDocument(std::optional<SOPDocument> document);
    void publishSelectedStepID(std::optional<QString> id);
    void publishSaveStatus(SOPSaveStatus status);
    // A load's status; observers hear of it also when only the save activity was reset.
    void publishLoadStatus(SOPSaveStatus status, bool hadSaveActivity);
    void publishPendingRecovery(std::optional<SOPRecoveryEnvelope> envelope);
    // Logs every text it sets.
    void publishRecoveryIssue(std::optional<QString> issue, bool log = true);

    const Session m_session;
    const SOPRecoveryStore m_recoveryStore;
    const SOPDocumentAccess m_access;
    std::optional<SOPDocument> m_document;
    std::optional<QString> m_selectedStepID;
    SOPSaveStatus m_saveStatus;
    std::optional<SOPRecoveryEnvelope> m_pendingRecovery;
    std::optional<QString> m_recoveryIssue;
    SOPEditorMode m_mode = SOPEditorMode::edit;
    QTimer *m_saveTimer;
    bool m_isDirty = false;
    bool m_hasSaveActivity = false;
    bool m_leaveWithRecoveryAccepted = false;
    ChangedOnDiskQuestion m_changedOnDisk;
    // The SOP's files as last read or written here.
    QStringList m_readFingerprints;
    bool m_askingAboutDisk = false;
};
