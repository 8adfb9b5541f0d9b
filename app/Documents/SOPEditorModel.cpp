#include "Documents/SOPEditorModel.h"

#include "Core/FileFingerprint.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"

#include <QTimer>
#include <QUuid>

#include <utility>

namespace {

QString describe(const std::exception &error)
{
    if (const auto *tandrel = dynamic_cast<const TandrelError *>(&error))
        return tandrel->description();
    return QString::fromUtf8(error.what());
}

// The same form as drafted step ids: 36 lower-case characters with hyphens.
QString newStepID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

bool isNewline(QChar character)
{
    switch (character.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Every newline character is its own separator, so "\r\n" leaves an empty
// entry between the two lines; nothing is trimmed or dropped.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (isNewline(text.at(index))) {
            lines.append(text.mid(start, index - start));
            start = index + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

QString &textField(SOPDocument &document, SOPDocumentTextField field)
{
    return field == SOPDocumentTextField::title ? document.title : document.purpose;
}

const QString &textField(const SOPDocument &document, SOPDocumentTextField field)
{
    return field == SOPDocumentTextField::title ? document.title : document.purpose;
}

QStringList &listField(SOPDocument &document, SOPDocumentListField field)
{
    switch (field) {
    case SOPDocumentListField::prerequisites:
        return document.prerequisites;
    case SOPDocumentListField::completionCriteria:
        return document.completionCriteria;
    case SOPDocumentListField::notes:
        break;
    }
    return document.notes;
}

} // namespace

SOPEditorModel::SOPEditorModel(
    Session session, SOPRecoveryStore recoveryStore, SOPDocumentAccess access, QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_recoveryStore(std::move(recoveryStore))
    , m_access(std::move(access))
    , m_saveTimer(new QTimer(this))
{
    // The timer is the model's child: it dies with the model, so a pending
    // save never outlives it.
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(autosaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &SOPEditorModel::autosave);
    reload();
}

SOPEditorModel::~SOPEditorModel()
{
    m_saveTimer->stop();
}

void SOPEditorModel::setMode(SOPEditorMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

QString SOPEditorModel::recoveryFilePath() const
{
    return m_recoveryStore.fileURL(m_session.id);
}

bool SOPEditorModel::hasScheduledSave() const
{
    return m_saveTimer->isActive();
}

int SOPEditorModel::scheduledSaveRemainingMs() const
{
    return m_saveTimer->isActive() ? m_saveTimer->remainingTime() : -1;
}

std::optional<SOPStep> SOPEditorModel::selectedStep() const
{
    if (!m_document || !m_selectedStepID)
        return std::nullopt;
    for (const SOPStep &step : m_document->steps) {
        if (step.id == *m_selectedStepID)
            return step;
    }
    return std::nullopt;
}

// --- Loading and selection ---

void SOPEditorModel::reload()
{
    cancelScheduledSave();
    m_isDirty = false;
    m_leaveWithRecoveryAccepted = false;
    const bool hadSaveActivity = std::exchange(m_hasSaveActivity, false);
    // Taken before the read: a write in between makes the next save ask, never pass.
    m_readFingerprints = diskFingerprints();
    SOPDocument loaded;
    try {
        loaded = m_access.load(m_session);
    } catch (const std::exception &error) {
        publishDocument(std::nullopt);
        publishSelectedStepID(std::nullopt);
        publishLoadStatus(
            SOPSaveStatus::error(QStringLiteral("Couldn't load sop.json: ") + describe(error)), hadSaveActivity);
        discoverRecovery(std::nullopt);
        return;
    }
    const QStringList beforeRepair = diskFingerprints();
    try {
        m_access.regenerateMarkdown(loaded, m_session);
    } catch (const std::exception &error) {
        TandrelLog::line(
            QStringLiteral("couldn't repair derived SOP Markdown: ") + QString::fromUtf8(error.what()));
    }
    // The repair is this editor's own write of sop.md.
    if (beforeRepair == m_readFingerprints)
        m_readFingerprints = diskFingerprints();
    publishDocument(loaded);
    publishSelectedStepID(
        loaded.steps.isEmpty() ? std::nullopt : std::optional<QString>(loaded.steps.first().id));
    publishLoadStatus(SOPSaveStatus::saved(), hadSaveActivity);
    discoverRecovery(loaded);
}

void SOPEditorModel::selectStep(const std::optional<QString> &id)
{
    if (id == m_selectedStepID)
        return;
    if (!flushPendingSave(RecoveryOnFailure::write)) {
        // Lets a list that moved its highlight show the old selection again.
        emit selectedStepIDChanged();
        return;
    }
    publishSelectedStepID(id);
}

bool SOPEditorModel::selectStepForAction(const QString &id)
{
    if (requiresRecoveryResolution())
        return false;
    if (m_selectedStepID == id)
        return flushPendingSave(RecoveryOnFailure::write);
    if (!flushPendingSave(RecoveryOnFailure::write))
        return false;
    publishSelectedStepID(id);
    return true;
}

// --- Step operations ---

bool SOPEditorModel::canMoveStep(const QString &id, qint64 offset) const
{
    if (!m_document)
        return false;
    for (qsizetype index = 0; index < m_document->steps.size(); ++index) {
        if (m_document->steps.at(index).id == id) {
            const qint64 target = static_cast<qint64>(index) + offset;
            return target >= 0 && target < static_cast<qint64>(m_document->steps.size());
        }
    }
    return false;
}

bool SOPEditorModel::prepareStepOperation(const QString &id)
{
    return m_document && !requiresRecoveryResolution() && selectStepForAction(id);
}

void SOPEditorModel::moveStep(const QString &id, qint64 offset)
{
    if (!prepareStepOperation(id) || !m_document)
        return;
    SOPDocument edited = *m_document;
    if (!edited.moveStep(id, offset))
        return;
    commitEdit(std::move(edited));
}

void SOPEditorModel::setStepIncluded(const QString &id, bool included)
{
    if (!prepareStepOperation(id) || !m_document)
        return;
    SOPDocument edited = *m_document;
    if (!edited.setStepIncluded(id, included))
        return;
    commitEdit(std::move(edited));
}

void SOPEditorModel::duplicateStep(const QString &id)
{
    if (!prepareStepOperation(id) || !m_document)
        return;
    SOPDocument edited = *m_document;
    const std::optional<QString> newID = edited.duplicateStep(id, newStepID());
    if (!newID)
        return;
    commitEdit(std::move(edited));
    flushPendingSave(RecoveryOnFailure::write);
    publishSelectedStepID(newID);
}

void SOPEditorModel::deleteStep(const QString &id)
{
    if (!prepareStepOperation(id) || !m_document)
        return;
    const bool exists = std::any_of(m_document->steps.cbegin(), m_document->steps.cend(),
        [&](const SOPStep &step) { return step.id == id; });
    if (!exists)
        return;
    SOPDocument edited = *m_document;
    const std::optional<QString> next = edited.deleteStep(id);
    commitEdit(std::move(edited));
    flushPendingSave(RecoveryOnFailure::write);
    publishSelectedStepID(next);
}

void SOPEditorModel::addManualStep()
{
    if (!m_document || requiresRecoveryResolution())
        return;
    if (!flushPendingSave(RecoveryOnFailure::write) || !m_document)
        return;
    SOPDocument edited = *m_document;
    const std::optional<QString> newID = edited.addManualStep(m_selectedStepID, newStepID());
    if (!newID)
        return;
    commitEdit(std::move(edited));
    flushPendingSave(RecoveryOnFailure::write);
    publishSelectedStepID(newID);
}

// --- Field edits ---

QString SOPEditorModel::documentText(SOPDocumentTextField field) const
{
    return m_document ? textField(*m_document, field) : QString();
}

void SOPEditorModel::setDocumentText(SOPDocumentTextField field, const QString &text)
{
    if (!m_document)
        return;
    SOPDocument edited = *m_document;
    textField(edited, field) = text;
    commitEdit(std::move(edited));
}

QString SOPEditorModel::documentLines(SOPDocumentListField field) const
{
    if (!m_document)
        return QString();
    SOPDocument copy = *m_document;
    return listField(copy, field).join(QLatin1Char('\n'));
}

void SOPEditorModel::setDocumentLines(SOPDocumentListField field, const QString &text)
{
    if (!m_document)
        return;
    SOPDocument edited = *m_document;
    listField(edited, field) = splitLines(text);
    commitEdit(std::move(edited));
}

void SOPEditorModel::editSelectedStep(const std::function<void(SOPStep &)> &edit)
{
    if (!m_document || !m_selectedStepID)
        return;
    SOPDocument edited = *m_document;
    for (SOPStep &step : edited.steps) {
        if (step.id == *m_selectedStepID) {
            edit(step);
            commitEdit(std::move(edited));
            return;
        }
    }
}

void SOPEditorModel::setSelectedStepIncluded(bool included)
{
    editSelectedStep([&](SOPStep &step) { step.included = included; });
}

void SOPEditorModel::setSelectedStepType(SOPStepType type)
{
    editSelectedStep([&](SOPStep &step) { step.type = type; });
}

void SOPEditorModel::setSelectedStepInstruction(const QString &instruction)
{
    editSelectedStep([&](SOPStep &step) { step.instruction = instruction; });
}

QString SOPEditorModel::selectedDetails() const
{
    const std::optional<SOPStep> step = selectedStep();
    return step && step->details ? *step->details : QString();
}

void SOPEditorModel::setSelectedDetails(const QString &details)
{
    editSelectedStep([&](SOPStep &step) {
        step.details = details.isEmpty() ? std::nullopt : std::optional<QString>(details);
    });
}

void SOPEditorModel::commitEdit(SOPDocument edited)
{
    if (requiresRecoveryResolution())
        return;
    publishDocument(std::move(edited));
    m_isDirty = true;
    m_leaveWithRecoveryAccepted = false;
    publishSaveStatus(SOPSaveStatus::saving());
    scheduleSave();
}

// --- Saving ---

void SOPEditorModel::scheduleSave()
{
    m_saveTimer->start();
}

void SOPEditorModel::cancelScheduledSave()
{
    m_saveTimer->stop();
}

void SOPEditorModel::autosave()
{
    performSave(RecoveryOnFailure::write);
}

bool SOPEditorModel::flushPendingSave(RecoveryOnFailure onFailure)
{
    cancelScheduledSave();
    return performSave(onFailure);
}

QStringList SOPEditorModel::diskFingerprints() const
{
    return { FileFingerprint::of(m_session.filePath(QStringLiteral("sop.json"))),
        FileFingerprint::of(m_session.filePath(QStringLiteral("sop.md"))) };
}

bool SOPEditorModel::mayReplaceFilesOnDisk()
{
    const QStringList now = diskFingerprints();
    bool written = false;
    for (qsizetype index = 0; index < now.size(); ++index)
        written = written || FileFingerprint::writtenSince(m_readFingerprints.value(index), now[index]);
    if (!written)
        return true;
    if (m_askingAboutDisk)
        return false; // a save while the question is open waits for its answer
    ChangedOnDiskChoice choice = ChangedOnDiskChoice::keepEdits;
    if (m_changedOnDisk) {
        m_askingAboutDisk = true;
        choice = m_changedOnDisk(m_session.filePath(QStringLiteral("sop.json")));
        m_askingAboutDisk = false;
    }
    switch (choice) {
    case ChangedOnDiskChoice::replace:
        return true;
    case ChangedOnDiskChoice::loadFromDisk:
        reload();
        return false;
    case ChangedOnDiskChoice::keepEdits:
        break;
    }
    publishSaveStatus(SOPSaveStatus::error(
        QStringLiteral("Not saved: sop.json or sop.md changed on disk since this editor read them. Your edits "
                       "are kept here; the next save asks again.")));
    return false;
}

bool SOPEditorModel::performSave(RecoveryOnFailure onFailure)
{
    if (!m_isDirty)
        return true;
    if (!m_document)
        return false;
    if (!mayReplaceFilesOnDisk())
        return !m_isDirty; // loaded from disk: nothing is left unsaved
    publishSaveStatus(SOPSaveStatus::saving());
    SOPDocument saved;
    try {
        saved = m_access.save(*m_document, m_session);
    } catch (const std::exception &error) {
        const bool protectedCopy = onFailure == RecoveryOnFailure::write && writeRecoveryCopy();
        const QString path = recoveryFilePath();
        QString message = QStringLiteral("Couldn't save SOP: ") + describe(error);
        message += protectedCopy
            ? QStringLiteral(" Recovery is available at ") + path + QStringLiteral(".")
            : QStringLiteral(" Current edits are not protected. Resolve the Recovery Notice for ") + path
                + QStringLiteral(" before editing.");
        publishSaveStatus(SOPSaveStatus::error(message));
        return false;
    }
    m_readFingerprints = diskFingerprints();
    publishDocument(saved);
    m_isDirty = false;
    m_leaveWithRecoveryAccepted = false;
    publishSaveStatus(SOPSaveStatus::saved());
    reconcileAfterSave(saved);
    return true;
}

bool SOPEditorModel::recoveryProtectsCurrentEdits() const
{
    return m_document && m_pendingRecovery && !m_recoveryIssue
        && SOPRecoveryStore::sameAsStored(m_pendingRecovery->document, *m_document);
}

bool SOPEditorModel::flushOrLeaveWithRecovery(const LeaveWithRecoveryQuestion &question)
{
    if (flushPendingSave(RecoveryOnFailure::write))
        return true;
    if (!recoveryProtectsCurrentEdits())
        return false;
    if (m_leaveWithRecoveryAccepted)
        return true;
    if (!question || !question(recoveryFilePath()))
        return false;
    m_leaveWithRecoveryAccepted = true;
    return true;
}

bool SOPEditorModel::leftWithRecoveryKept() const
{
    return m_leaveWithRecoveryAccepted && recoveryProtectsCurrentEdits();
}

// --- Publishing ---

void SOPEditorModel::publishDocument(std::optional<SOPDocument> document)
{
    m_document = std::move(document);
    emit documentChanged();
}

void SOPEditorModel::publishSelectedStepID(std::optional<QString> id)
{
    if (m_selectedStepID == id)
        return;
    m_selectedStepID = std::move(id);
    emit selectedStepIDChanged();
}

void SOPEditorModel::publishLoadStatus(SOPSaveStatus status, bool hadSaveActivity)
{
    if (m_saveStatus == status && hadSaveActivity) {
        emit saveStatusChanged();
        return;
    }
    publishSaveStatus(std::move(status));
}

void SOPEditorModel::publishSaveStatus(SOPSaveStatus status)
{
    if (status.isSaving())
        m_hasSaveActivity = true;
    if (m_saveStatus == status)
        return;
    m_saveStatus = std::move(status);
    emit saveStatusChanged();
}

void SOPEditorModel::publishPendingRecovery(std::optional<SOPRecoveryEnvelope> envelope)
{
    if (m_pendingRecovery == envelope)
        return;
    m_pendingRecovery = std::move(envelope);
    emit recoveryChanged();
}

void SOPEditorModel::publishRecoveryIssue(std::optional<QString> issue, bool log)
{
    if (issue && log)
        TandrelLog::line(*issue);
    if (m_recoveryIssue == issue)
        return;
    m_recoveryIssue = std::move(issue);
    emit recoveryChanged();
}
