#include "Storage/RecordingTransferModel.h"

#include "Core/TandrelError.h"
#include "Model/LibraryModel.h"
#include "Storage/CaptureActivity.h"
#include "Storage/FolderChooser.h"
#include "Storage/RecordingArchiveError.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingArchiveService.h"
#include "Storage/StorageSnapshot.h"
#include "Storage/TransferCancelled.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSettings>
#include <QThread>

namespace {

const QString exportDestinationKey = QStringLiteral("recordingExportDestination");
const QString deferredMessage
    = QStringLiteral("Automatic offloading deferred because the recording changed or is no longer eligible.");

FolderRequest folderRequest(TransferOperation operation)
{
    const QString keepsStructure
        = QStringLiteral("Tandrel preserves folder structure and verifies every copied file.");
    FolderRequest request;
    if (operation == TransferOperation::restore) {
        request.title = QStringLiteral("Locate the original archive folder");
        request.message = keepsStructure;
        request.prompt = QStringLiteral("Restore");
        request.canCreateFolders = false;
        return request;
    }
    request.title = QStringLiteral("Choose a destination folder");
    request.message = operation == TransferOperation::offload
        ? QStringLiteral(
            "Choose an external or network drive. Tandrel keeps documents and screenshots locally "
            "and removes audio/video only after verification.")
        : keepsStructure;
    request.prompt = QStringLiteral("Choose");
    const QString remembered = QSettings().value(exportDestinationKey).toString();
    if (!remembered.isEmpty())
        request.initialFolder = remembered;
    return request;
}

bool isExport(TransferOperation operation)
{
    return operation == TransferOperation::documents || operation == TransferOperation::complete;
}

// Until the application installs the capture coordinator's activity.
class IdleCaptureActivity final : public CaptureActivity
{
public:
    bool isBusy() const override { return false; }
};

void requireStillEligible(
    const Session &session, const StoragePolicy &policy, const std::atomic<bool> *cancelled)
{
    const StorageSnapshot snapshot = StorageSnapshot::scan(session.folder, { session }, cancelled);
    if (snapshot.candidates.isEmpty())
        throw RecordingArchiveError::invalid(deferredMessage);
    const StorageCandidate &candidate = snapshot.candidates.first();
    const qint64 days = std::max<qint64>(policy.offloadAfterDays, 1);
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-days * 86'400);
    if (!policy.automaticOffloadEnabled || !candidate.finished || candidate.archived || !candidate.hasMedia
        || candidate.lastActivity > cutoff)
        throw RecordingArchiveError::invalid(deferredMessage);
}

} // namespace

RecordingTransferModel::RecordingTransferModel(QObject *parent)
    : QObject(parent)
{
}

RecordingTransferModel::~RecordingTransferModel()
{
    if (m_cancelled)
        m_cancelled->store(true);
}

RecordingTransferModel &RecordingTransferModel::shared()
{
    static RecordingTransferModel *instance = new RecordingTransferModel;
    return *instance;
}

QString RecordingTransferModel::cancelledStatus()
{
    return QStringLiteral("Transfer cancelled. Completed archives are kept. Any partially offloaded "
                          "recording can be restored.");
}

QString RecordingTransferModel::cancelledStatus(TransferOperation operation)
{
    return isExport(operation) ? QStringLiteral("Transfer cancelled. Completed archives are kept.")
                               : cancelledStatus();
}

QString RecordingTransferModel::stoppedStatus(TransferOperation operation)
{
    // An export removes nothing from a recording: there is nothing to restore.
    return isExport(operation)
        ? QStringLiteral("Transfer stopped. Completed archives are kept.")
        : QStringLiteral("Transfer stopped. Completed archives are kept; restore any partially offloaded "
                         "recording before retrying.");
}

void RecordingTransferModel::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void RecordingTransferModel::refuse(const QString &reason, const QString &origin)
{
    ++m_outcomes;
    m_origin = origin;
    m_status = reason;
    emit stateChanged();
    m_error = reason;
    emit errorChanged();
}

void RecordingTransferModel::setCaptureActivity(CaptureActivity *activity)
{
    m_captureActivity = activity;
}

CaptureActivity &RecordingTransferModel::captureActivity()
{
    if (m_captureActivity)
        return *m_captureActivity;
    if (!m_ownActivity)
        m_ownActivity = std::make_unique<IdleCaptureActivity>();
    return *m_ownActivity;
}

void RecordingTransferModel::setStatus(const QString &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit stateChanged();
}

void RecordingTransferModel::chooseAndRun(TransferOperation operation, const QList<Session> &sessions,
    LibraryModel *library, bool locateArchive, const QString &origin)
{
    if (m_isBusy || sessions.isEmpty())
        return;
    if (captureActivity().isBusy()) {
        refuse(
            QStringLiteral("Wait until recording and processing finish before transferring files."), origin);
        return;
    }
    std::optional<QString> destination;
    if (locateArchive || operation != TransferOperation::restore) {
        if (!m_folderChooser)
            return;
        destination = m_folderChooser->chooseFolder(folderRequest(operation));
        if (!destination || destination->isEmpty())
            return;
    }
    if (captureActivity().isBusy()) {
        refuse(QStringLiteral("Recording or processing started. Wait until it finishes, then try again."),
            origin);
        return;
    }
    m_askedFrom = origin;
    run(operation, sessions, destination, library, false, std::nullopt, {});
    m_askedFrom.clear();
}

bool RecordingTransferModel::run(TransferOperation operation, const QList<Session> &sessions,
    const std::optional<QString> &destination, LibraryModel *library, bool automatic,
    const std::optional<StoragePolicy> &policy, Completion completion)
{
    if (m_isBusy || sessions.isEmpty() || !library)
        return false;
    if (operation != TransferOperation::restore && !destination)
        return false;
    if (!library->beginRecordingTransfer()) {
        if (!automatic)
            refuse(
                QStringLiteral("Save or resolve pending edits before transferring recordings."), m_askedFrom);
        return false;
    }
    if (operation != TransferOperation::restore && destination)
        QSettings().setValue(exportDestinationKey, *destination);

    m_isBusy = true;
    m_isAutomatic = automatic;
    m_origin = automatic ? automaticOrigin() : m_askedFrom;
    setError(std::nullopt);
    if (m_lastExport) {
        m_lastExport.reset();
        emit lastExportChanged();
    }
    m_status = QStringLiteral("Preparing transfer…");
    const QUuid runID = QUuid::createUuid();
    m_activeID = runID;
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
    emit stateChanged();

    QPointer<RecordingTransferModel> model(this);
    QPointer<LibraryModel> heldLibrary(library);
    const auto progress = [model, runID](int index, int count, QString text) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, runID, index, count, text] {
                if (model && model->m_activeID == runID)
                    model->setStatus(QStringLiteral("%1/%2: %3").arg(index + 1).arg(count).arg(text));
            },
            Qt::QueuedConnection);
    };
    const std::shared_ptr<std::atomic<bool>> cancelled = m_cancelled;
    QThread *worker = QThread::create([=] {
        const Outcome outcome = work(operation, sessions, destination, policy, cancelled, progress);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, operation, outcome, heldLibrary, completion] {
                if (model)
                    model->finish(operation, outcome, heldLibrary, completion);
                else if (heldLibrary)
                    heldLibrary->endRecordingTransfer();
            },
            Qt::QueuedConnection);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::LowPriority);
    return true;
}

RecordingTransferModel::Outcome RecordingTransferModel::work(TransferOperation operation,
    const QList<Session> &sessions, const std::optional<QString> &destination,
    const std::optional<StoragePolicy> &policy, const std::shared_ptr<std::atomic<bool>> &cancelled,
    const std::function<void(int, int, QString)> &progress)
{
    Outcome outcome;
    const int count = static_cast<int>(sessions.size());
    try {
        for (int i = 0; i < count; ++i) {
            if (cancelled->load())
                throw TransferCancelled();
            const Session &session = sessions.at(i);
            const auto report = [&progress, i, count](const QString &text) { progress(i, count, text); };
            const RecordingArchiveService service(cancelled);
            switch (operation) {
            case TransferOperation::documents:
            case TransferOperation::complete:
                outcome.archives.append(service.exportRecording(
                    session, *destination, operation == TransferOperation::documents, report));
                break;
            case TransferOperation::offload:
                if (policy)
                    requireStillEligible(session, *policy, cancelled.get());
                outcome.archives.append(service.offload(session, *destination, report));
                // An automatic run that left no receipt freed nothing; reporting
                // it as offloaded would have the monitor pick it again forever.
                if (policy && !RecordingArchiveNames::hasReceipt(session.folder))
                    throw RecordingArchiveError::invalid(deferredMessage);
                break;
            case TransferOperation::restore:
                service.restore(session, destination, report);
                break;
            }
        }
        outcome.succeeded = true;
    } catch (const TransferCancelled &) {
        outcome.cancelled = true;
    } catch (const TandrelError &error) {
        outcome.message = error.description();
    } catch (const std::exception &error) {
        outcome.message = QString::fromLocal8Bit(error.what());
    }
    return outcome;
}

void RecordingTransferModel::finish(TransferOperation operation, const Outcome &outcome,
    QPointer<LibraryModel> library, Completion completion)
{
    QString message;
    if (outcome.succeeded) {
        if (!outcome.archives.isEmpty()) {
            m_lastExport = outcome.archives.last();
            emit lastExportChanged();
        }
        switch (operation) {
        case TransferOperation::restore:
            m_status = QStringLiteral("Recording media restored.");
            break;
        case TransferOperation::offload:
            m_status = QStringLiteral("Archive verified. Available recording media offloaded.");
            break;
        case TransferOperation::documents:
        case TransferOperation::complete:
            m_status = QStringLiteral("Export verified. Originals kept locally.");
            break;
        }
    } else if (outcome.cancelled) {
        m_status = cancelledStatus(operation);
    } else {
        message = outcome.message;
        if (!m_isAutomatic)
            setError(message);
        m_status = stoppedStatus(operation);
    }
    ++m_outcomes;
    m_activeID.reset();
    m_cancelled.reset();
    m_isBusy = false;
    m_isAutomatic = false;
    ++m_revision;
    emit stateChanged();
    emit revisionChanged();
    if (library)
        library->endRecordingTransfer();
    if (completion)
        completion(outcome.succeeded, outcome.succeeded || message.isEmpty() ? m_status : message);
}

void RecordingTransferModel::cancel()
{
    if (m_cancelled)
        m_cancelled->store(true);
}
