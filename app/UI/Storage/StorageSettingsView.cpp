#include "UI/Storage/StorageSettingsView.h"

#include "Core/TandrelError.h"
#include "Core/TandrelStorage.h"
#include "Library/SessionStore.h"
#include "Model/LibraryModel.h"
#include "Storage/ByteCountText.h"
#include "Storage/CaptureActivity.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingStorage.h"
#include "Storage/RecordingTransferModel.h"
#include "Storage/StagingSweep.h"
#include "Storage/StorageTexts.h"
#include "UI/Access/ScreenFocus.h"
#include "UI/Access/StatusLine.h"
#include "UI/Editors/DesktopReveal.h"
#include "UI/Storage/RecordingTransferStatus.h"
#include "UI/Storage/SelectionActionsNote.h"
#include "UI/Storage/StorageRecordingList.h"
#include "UI/Storage/StorageRecordingRow.h"
#include "UI/Storage/StorageStyle.h"
#include "UI/Storage/TransferKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <utility>

namespace {
// The key this screen's transfers are asked under.
const QString transferOrigin = QStringLiteral("storage");
const QString sizesUnreadable = QStringLiteral("Some file sizes could not be read. Refresh to try again.");
} // namespace

StorageSettingsView::StorageSettingsView(
    LibraryModel *library, RecordingTransferModel &transfer, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_transfer(transfer)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout();
    auto *titles = new QVBoxLayout();
    titles->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Storage"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titles->addWidget(title);
    m_total = new QLabel(QStringLiteral("Calculating storage…"), this);
    titles->addWidget(m_total);
    auto *includes = new QLabel(
        QStringLiteral("File sizes include recordings, generated documents, skills, and prompts."), this);
    StorageStyle::secondaryCaption(includes);
    titles->addWidget(includes);
    header->addLayout(titles, 1);
    m_refresh = new QPushButton(QStringLiteral("Refresh"), this);
    header->addWidget(m_refresh, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto *recordingsHeading = new QHBoxLayout();
    auto *manage = new QLabel(QStringLiteral("Manage Recordings"), this);
    StorageStyle::headline(manage);
    recordingsHeading->addWidget(manage);
    auto *showInFiles = new QPushButton(StorageTexts::showInFiles, this);
    showInFiles->setToolTip(QStringLiteral("Open the recordings folder to copy files before deleting them."));
    connect(showInFiles, &QPushButton::clicked, this,
        [] { DesktopReveal::reveal(SessionStore::sessionsRoot()); });
    recordingsHeading->addWidget(showInFiles);
    recordingsHeading->addStretch(1);
    auto *sortLabel = new QLabel(QStringLiteral("Sort"), this);
    recordingsHeading->addWidget(sortLabel);
    m_sort = new QComboBox(this);
    // A reader says the combo box by the choice shown and the label it is labelled by.
    sortLabel->setBuddy(m_sort);
    m_sort->addItem(QStringLiteral("Largest first"), true);
    m_sort->addItem(QStringLiteral("Oldest first"), false);
    m_sort->setFixedWidth(200);
    recordingsHeading->addWidget(m_sort);
    layout->addLayout(recordingsHeading);

    auto *listArea = new QWidget(this);
    auto *stack = new QStackedLayout(listArea);
    stack->setStackingMode(QStackedLayout::StackAll);
    m_list = new StorageRecordingList(listArea);
    m_empty = new QLabel(QStringLiteral("No recordings stored locally."), listArea);
    m_empty->setAlignment(Qt::AlignCenter);
    StorageStyle::secondaryCaption(m_empty);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(m_empty);
    stack->addWidget(m_list);
    layout->addWidget(listArea, 1);

    m_busyNote
        = new QLabel(QStringLiteral("Cleanup is available after recording and processing finish."), this);
    StorageStyle::secondaryCaption(m_busyNote);
    layout->addWidget(m_busyNote);
    m_errorLabel = new StatusLine(this);
    layout->addWidget(m_errorLabel);

    auto *actions = new QHBoxLayout();
    m_export = new QToolButton(this);
    m_export->setText(QStringLiteral("Export Selected…"));
    m_export->setPopupMode(QToolButton::InstantPopup);
    auto *exportMenu = new QMenu(m_export);
    m_exportDocuments = exportMenu->addAction(
        QStringLiteral("Documents && Images…"), this, [this] { runTransfer(TransferOperation::documents); });
    m_exportComplete = exportMenu->addAction(
        QStringLiteral("Complete Recordings…"), this, [this] { runTransfer(TransferOperation::complete); });
    m_export->setMenu(exportMenu);
    actions->addWidget(m_export);
    m_offload = new QPushButton(QStringLiteral("Offload Selected…"), this);
    actions->addWidget(m_offload);
    m_restore = new QPushButton(QStringLiteral("Restore Selected"), this);
    actions->addWidget(m_restore);
    actions->addStretch(1);
    layout->addLayout(actions);
    // Why Offload and Restore are both out of use, beside them; spoken with
    // the selection that put them out of use.
    m_actionsNote = new StatusLine(this, false);
    layout->addWidget(m_actionsNote);
    auto *transferRow = new RecordingTransferStatus(m_transfer, transferOrigin, this);
    layout->addWidget(transferRow);
    m_keys = std::make_unique<TransferKeys>(this, transferRow->cancelButton());
    auto *explanation = new QLabel(
        QStringLiteral(
            "Export keeps originals. Offload verifies an external or network archive before removing "
            "local audio/video. Deletion permanently removes local files; external archives and "
            "installed skills are kept."),
        this);
    StorageStyle::secondaryCaption(explanation);
    layout->addWidget(explanation);

    auto *selectionRow = new QHBoxLayout();
    m_selection = new QPushButton(this);
    selectionRow->addWidget(m_selection);
    selectionRow->addStretch(1);
    // What the selection now holds, spoken as it changes (Select Finished, a row ticked).
    m_summary = new StatusLine(this, false);
    selectionRow->addWidget(m_summary);
    m_delete = new QPushButton(QStringLiteral("Delete Selected…"), this);
    selectionRow->addWidget(m_delete);
    layout->addLayout(selectionRow);

    connect(m_refresh, &QPushButton::clicked, this, &StorageSettingsView::refresh);
    connect(m_sort, &QComboBox::activated, this,
        [this](int index) { setLargestFirst(m_sort->itemData(index).toBool()); });
    connect(m_offload, &QPushButton::clicked, this, &StorageSettingsView::confirmOffload);
    connect(m_restore, &QPushButton::clicked, this, [this] { runTransfer(TransferOperation::restore); });
    connect(m_selection, &QPushButton::clicked, this, &StorageSettingsView::toggleSelectFinished);
    connect(m_delete, &QPushButton::clicked, this, &StorageSettingsView::confirmDelete);

    if (m_library) {
        connect(m_library, &LibraryModel::sessionsChanged, this, &StorageSettingsView::sessionsChanged);
        connect(m_library, &LibraryModel::recordingTransferInProgressChanged, this,
            &StorageSettingsView::captureBusyChanged);
    }
    connect(&m_transfer.captureActivity(), &CaptureActivity::busyChanged, this,
        &StorageSettingsView::captureBusyChanged);
    connect(&m_transfer, &RecordingTransferModel::revisionChanged, this, &StorageSettingsView::refresh);
    connect(&m_transfer, &RecordingTransferModel::stateChanged, this, &StorageSettingsView::refreshControls);
    m_wasCaptureBusy = captureBusy();
    rebuildList();
}

void StorageSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        refresh();
    }
}

bool StorageSettingsView::captureBusy() const
{
    return (m_library && m_library->recordingTransferInProgress()) || m_transfer.captureActivity().isBusy();
}

QList<Session> StorageSettingsView::recordings() const
{
    QList<Session> sessions = m_library ? m_library->sessions() : QList<Session>();
    std::stable_sort(sessions.begin(), sessions.end(), [this](const Session &a, const Session &b) {
        if (m_largestFirst) {
            const qint64 sizeA = m_sizes.value(a.id, 0);
            const qint64 sizeB = m_sizes.value(b.id, 0);
            if (sizeA != sizeB)
                return sizeA > sizeB;
        }
        return a.createdAt < b.createdAt;
    });
    return sessions;
}

QList<Session> StorageSettingsView::selectedSessions() const
{
    QList<Session> result;
    for (const Session &session : recordings()) {
        if (m_selected.contains(session.id))
            result.append(session);
    }
    return result;
}

bool StorageSettingsView::anyArchived() const
{
    const QList<Session> sessions = selectedSessions();
    return std::any_of(sessions.begin(), sessions.end(),
        [](const Session &session) { return RecordingArchiveNames::hasReceipt(session.folder); });
}

bool StorageSettingsView::allArchived() const
{
    const QList<Session> sessions = selectedSessions();
    return !sessions.isEmpty() && std::all_of(sessions.begin(), sessions.end(), [](const Session &session) {
        return RecordingArchiveNames::hasReceipt(session.folder);
    });
}

qint64 StorageSettingsView::selectedBytes() const
{
    qint64 total = 0;
    for (const QString &id : m_selected)
        total += m_sizes.value(id, 0);
    return total;
}

bool StorageSettingsView::isFinishedRecording(const Session &session) const
{
    return m_sizes.contains(session.id) && StorageRecordingRow::hasFinishedMeta(session);
}

void StorageSettingsView::refresh()
{
    m_scanning = true;
    m_scanError.reset();
    const quint64 generation = ++m_generation;
    // The list is measured as the store holds it now; the library's own reload
    // follows and announces a change only when its list differs.
    const QList<Session> snapshot = SessionStore::listSessions();
    if (m_library)
        m_library->reload();
    refreshControls();
    const QString root = TandrelStorage::root();
    auto *watcher = new QFutureWatcher<Measurement>(this);
    connect(watcher, &QFutureWatcher<Measurement>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        applyMeasurement(generation, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([snapshot, root] {
        QThread::currentThread()->setPriority(QThread::LowPriority);
        return measure(snapshot, root);
    }));
}

StorageSettingsView::Measurement StorageSettingsView::measure(
    const QList<Session> &sessions, const QString &root)
{
    Measurement measurement;
    // Left by restores a crash cut short: not the user's data, and counted
    // nowhere else, so it goes before the sizes are taken.
    StagingSweep::sweepRecordings(sessions);
    try {
        for (const Session &session : sessions)
            measurement.sizes.insert(session.id, RecordingStorage::bytes(session.folder));
        measurement.total = RecordingStorage::bytes(root);
    } catch (const std::exception &) {
        measurement.total.reset();
        measurement.error = sizesUnreadable;
    }
    return measurement;
}

void StorageSettingsView::applyMeasurement(quint64 generation, const Measurement &measurement)
{
    if (generation != m_generation)
        return;
    m_totalBytes = measurement.total;
    m_sizes = measurement.sizes;
    m_scanError = measurement.error;
    QSet<QString> finished;
    for (const Session &session : m_library ? m_library->sessions() : QList<Session>()) {
        if (isFinishedRecording(session))
            finished.insert(session.id);
    }
    m_selected.intersect(finished);
    m_scanning = false;
    rebuildList();
    emit scanFinished();
}

void StorageSettingsView::sessionsChanged()
{
    const QList<Session> now = m_library->sessions();
    if (now == m_lastSeenSessions)
        return;
    m_lastSeenSessions = now;
    if (m_shownOnce)
        refresh();
    else
        rebuildList();
}

void StorageSettingsView::captureBusyChanged()
{
    const bool busy = captureBusy();
    if (m_wasCaptureBusy && !busy && m_shownOnce)
        refresh();
    m_wasCaptureBusy = busy;
    refreshControls();
}

void StorageSettingsView::setLargestFirst(bool largestFirst)
{
    m_largestFirst = largestFirst;
    m_sort->setCurrentIndex(largestFirst ? 0 : 1);
    rebuildList();
}

void StorageSettingsView::setSelected(const QString &sessionID, bool selected)
{
    if (selected)
        m_selected.insert(sessionID);
    else
        m_selected.remove(sessionID);
    refreshControls();
}

void StorageSettingsView::toggleSelectFinished()
{
    if (!m_selected.isEmpty()) {
        m_selected.clear();
    } else {
        for (const Session &session : recordings()) {
            if (isFinishedRecording(session))
                m_selected.insert(session.id);
        }
    }
    refreshControls();
}

void StorageSettingsView::rebuildList()
{
    if (m_library)
        m_lastSeenSessions = m_library->sessions();
    m_list->showSessions(recordings(), [this](const Session &session) {
        auto *row = new StorageRecordingRow(session);
        connect(row, &StorageRecordingRow::toggled, this, &StorageSettingsView::setSelected);
        return row;
    });
    refreshControls();
}

StorageSettingsView::~StorageSettingsView() = default;

StorageRecordingRow *StorageSettingsView::row(const QString &sessionID) const
{
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->rowAt(i)->session().id == sessionID)
            return m_list->rowAt(i);
    }
    return nullptr;
}

void StorageSettingsView::refreshControls()
{
    QWidget *focus = TransferKeys::focusIn(this);
    const bool busy = captureBusy();
    m_total->setText(m_totalBytes ? QStringLiteral("Tandrel files: ") + ByteCountText::format(*m_totalBytes)
                                  : QStringLiteral("Calculating storage…"));
    // The controls stay enabled while work runs and refuse with a reason
    // (refusedWhileBusy): a transfer, its measuring after and a capture would
    // otherwise toggle every row and button one by one, a flood in which a
    // screen reader drops the outcome's notice, and the keys would be passed
    // down the window from each control disabled under them.
    m_empty->setVisible(m_list->count() == 0);
    m_busyNote->setVisible(busy);
    // A refusal holds only while the work that caused it runs.
    if (m_refusedWhileBusy && !busyReason()) {
        m_refusedWhileBusy = false;
        m_cleanupOutcome.clear();
        m_cleanupFailed = false;
    }
    if (m_scanError)
        m_errorLabel->report(*m_scanError, StatusLine::Kind::error, false);
    else if (!m_cleanupOutcome.isEmpty())
        m_errorLabel->report(
            m_cleanupOutcome, m_cleanupFailed ? StatusLine::Kind::error : StatusLine::Kind::result, false);
    else
        m_errorLabel->clear();
    for (int i = 0; i < m_list->count(); ++i) {
        StorageRecordingRow *row = m_list->rowAt(i);
        const Session &session = row->session();
        const std::optional<qint64> size
            = m_sizes.contains(session.id) ? std::optional<qint64>(m_sizes.value(session.id)) : std::nullopt;
        row->update(size, m_selected.contains(session.id), isFinishedRecording(session));
    }
    const bool noSelection = m_selected.isEmpty();
    const std::pair<QWidget *, bool> usable[] { { m_export, !noSelection },
        { m_offload, !noSelection && !anyArchived() }, { m_restore, allArchived() },
        { m_delete, !noSelection } };
    // What comes into use first: keys on a button that goes out of use (Offload
    // Selected… once its recording is offloaded) then move to the one beside it.
    for (const auto &[control, on] : usable) {
        if (on)
            control->setEnabled(true);
    }
    for (const auto &[control, on] : usable) {
        if (!on)
            ScreenFocus::disableKeepingKeysNear(control);
    }
    int storedHere = 0;
    int offloaded = 0;
    for (const Session &session : selectedSessions())
        ++(RecordingArchiveNames::hasReceipt(session.folder) ? offloaded : storedHere);
    const std::optional<QString> outOfUse = SelectionActionsNote::reason(storedHere, offloaded);
    if (outOfUse)
        m_actionsNote->restate(*outOfUse);
    else
        m_actionsNote->clear();
    // Also for a reader's look over the screen.
    for (QPushButton *button : { m_offload, m_restore }) {
        const QString description = button->isEnabled() ? QString() : outOfUse.value_or(QString());
        if (button->accessibleDescription() != description)
            button->setAccessibleDescription(description);
    }
    m_exportDocuments->setEnabled(!noSelection);
    m_exportComplete->setEnabled(!noSelection && !anyArchived());
    m_selection->setText(noSelection ? QStringLiteral("Select Finished") : QStringLiteral("Deselect All"));
    const QString summary = QStringLiteral("%1 selected · %2")
                                .arg(m_selected.size())
                                .arg(ByteCountText::format(selectedBytes()));
    // Spoken when the person changed the selection; sizes measured again are only shown.
    if (m_selected != m_summarised) {
        m_summarised = m_selected;
        m_summary->report(summary, StatusLine::Kind::result, false, outOfUse.value_or(QString()));
    } else {
        m_summary->restate(summary);
    }
    m_keys->settle(focus, !busy && !m_scanning && !m_transfer.isBusy());
}

std::optional<QString> StorageSettingsView::busyReason() const
{
    if (m_transfer.isBusy() || (m_library && m_library->recordingTransferInProgress()))
        return QStringLiteral("A transfer is running. Wait until it finishes, then try again.");
    if (m_transfer.captureActivity().isBusy())
        return QStringLiteral("Recording or processing started. Wait until it finishes, then try again.");
    if (m_scanning)
        return QStringLiteral("Storage is still being measured. Wait until it finishes, then try again.");
    return std::nullopt;
}

bool StorageSettingsView::refusedWhileBusy()
{
    const std::optional<QString> reason = busyReason();
    if (!reason)
        return false;
    m_cleanupOutcome = *reason;
    m_cleanupFailed = true;
    m_refusedWhileBusy = true;
    // Pressed again, refused again: heard each time.
    m_errorLabel->report(*reason, StatusLine::Kind::error, true);
    return true;
}

void StorageSettingsView::runTransfer(TransferOperation operation)
{
    if (refusedWhileBusy())
        return;
    m_transfer.chooseAndRun(operation, selectedSessions(), m_library, false, transferOrigin);
}

void StorageSettingsView::confirmOffload()
{
    if (m_offloadConfirmation || refusedWhileBusy())
        return;
    m_offloadConfirmation
        = new QMessageBox(QMessageBox::Question, QStringLiteral("Offload selected recording media?"),
            QStringLiteral(
                "Complete recordings will be copied and verified before local audio/video is removed. "
                "Documents, screenshots, and transcripts stay here. Keep the archive drive available for "
                "restoration."),
            QMessageBox::NoButton, this);
    m_offloadConfirmation->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *choose = m_offloadConfirmation->addButton(
        QStringLiteral("Choose External or Network Drive…"), QMessageBox::AcceptRole);
    m_offloadConfirmation->addButton(QMessageBox::Cancel);
    connect(m_offloadConfirmation, &QMessageBox::finished, this, [this, choose] {
        if (m_offloadConfirmation && m_offloadConfirmation->clickedButton() == choose)
            runTransfer(TransferOperation::offload);
    });
    m_offloadConfirmation->open();
}

void StorageSettingsView::confirmDelete()
{
    if (m_deleteConfirmation || refusedWhileBusy())
        return;
    m_deleteConfirmation = new QMessageBox(QMessageBox::Warning,
        QStringLiteral("Permanently delete %1 recordings?").arg(m_selected.size()),
        QStringLiteral(
            "This removes %1 of recording files, including video, audio, screenshots, and generated "
            "documents. Project steps are kept but their recording links are removed. This cannot be "
            "undone.")
            .arg(ByteCountText::format(selectedBytes())),
        QMessageBox::NoButton, this);
    m_deleteConfirmation->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove
        = m_deleteConfirmation->addButton(QStringLiteral("Delete Recordings"), QMessageBox::DestructiveRole);
    m_deleteConfirmation->addButton(QMessageBox::Cancel);
    connect(m_deleteConfirmation, &QMessageBox::finished, this, [this, remove] {
        if (m_deleteConfirmation && m_deleteConfirmation->clickedButton() == remove)
            deleteSelected();
    });
    m_deleteConfirmation->open();
}

void StorageSettingsView::deleteSelected()
{
    std::optional<QString> failure;
    qsizetype deletedCount = 0;
    if (captureBusy()) {
        failure = QStringLiteral("Recording or processing started. Wait until it finishes, then try again.");
    } else if (m_library) {
        QStringList ids;
        for (const Session &session : selectedSessions())
            ids.append(session.id);
        const QSet<QString> deleted = m_library->deleteCompletedSessions(ids);
        deletedCount = deleted.size();
        m_selected.subtract(deleted);
        failure = m_library->lastError();
        refresh();
    }
    // Shown on the status line and spoken there, the keys left where they were.
    const QString done = deletedCount == 1 ? QStringLiteral("Deleted 1 recording.")
                                           : QStringLiteral("Deleted %1 recordings.").arg(deletedCount);
    m_refusedWhileBusy = false;
    m_cleanupFailed = failure.has_value();
    m_cleanupOutcome = failure ? (deletedCount > 0 ? done + QLatin1Char(' ') + *failure : *failure) : done;
    refreshControls();
    if (!m_scanError)
        m_errorLabel->report(
            m_cleanupOutcome, m_cleanupFailed ? StatusLine::Kind::error : StatusLine::Kind::result);
}
