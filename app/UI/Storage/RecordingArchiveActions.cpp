#include "UI/Storage/RecordingArchiveActions.h"

#include "Library/SessionMeta.h"
#include "Model/LibraryModel.h"
#include "Storage/CaptureActivity.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingArchiveReceipt.h"
#include "Storage/RecordingTransferModel.h"
#include "Storage/StorageTexts.h"
#include "UI/Access/AccessibleKind.h"
#include "UI/Access/StatusLine.h"
#include "UI/Editors/DesktopReveal.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Storage/RecordingTransferStatus.h"
#include "UI/Storage/StorageStyle.h"
#include "UI/Storage/TransferKeys.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

RecordingArchiveActions::RecordingArchiveActions(LibraryModel *library, QWidget *parent)
    : RecordingArchiveActions(library, RecordingTransferModel::shared(), parent)
{
}

RecordingArchiveActions::RecordingArchiveActions(
    LibraryModel *library, RecordingTransferModel &transfer, QWidget *parent)
    : QObject(parent)
    , m_library(library)
    , m_transfer(transfer)
{
    m_exportButton = new QToolButton(parent);
    m_exportButton->setText(QStringLiteral("Export"));
    m_exportButton->setIcon(SymbolIcon::icon(QStringLiteral("square.and.arrow.up")));
    m_exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_exportButton->setPopupMode(QToolButton::InstantPopup);
    m_exportButton->setToolTip(
        QStringLiteral("Export documents, archive a recording, or restore offloaded media."));
    m_exportButton->setAccessibleName(QStringLiteral("Export"));
    m_menu = new QMenu(m_exportButton);
    m_documents = m_menu->addAction(QStringLiteral("Export Documents && Images…"), this,
        [this] { run(static_cast<int>(TransferOperation::documents), false); });
    m_complete = m_menu->addAction(QStringLiteral("Export Complete Recording…"), this,
        [this] { run(static_cast<int>(TransferOperation::complete), false); });
    m_divider = m_menu->addSeparator();
    m_restore = m_menu->addAction(QStringLiteral("Restore Recording"), this,
        [this] { run(static_cast<int>(TransferOperation::restore), false); });
    m_locate = m_menu->addAction(QStringLiteral("Locate Archive && Restore…"), this,
        [this] { run(static_cast<int>(TransferOperation::restore), true); });
    m_openArchive = m_menu->addAction(StorageTexts::openArchive, this, &RecordingArchiveActions::openArchive);
    m_offload = m_menu->addAction(
        QStringLiteral("Offload && Free Space…"), this, &RecordingArchiveActions::confirmOffload);
    m_exportButton->setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &RecordingArchiveActions::refresh);

    m_banner = new QWidget(parent);
    StorageStyle::barBackground(m_banner);
    auto *column = new QVBoxLayout(m_banner);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto *archivedRow = new QHBoxLayout();
    m_driveIcon = new QLabel(m_banner);
    AccessibleKind::hideDecoration(m_driveIcon);
    m_driveIcon->setPixmap(SymbolIcon::icon(QStringLiteral("externaldrive")).pixmap(16, 16));
    m_archivedLine = new QLabel(
        QStringLiteral("Recording media archived · Documents and images remain available"), m_banner);
    StorageStyle::caption(m_archivedLine);
    archivedRow->addWidget(m_driveIcon);
    archivedRow->addWidget(m_archivedLine, 1);
    column->addLayout(archivedRow);
    m_interruptedLine = new QLabel(
        QStringLiteral("Offloading was interrupted. Use Export → Restore Recording before trying again."),
        m_banner);
    StorageStyle::caption(m_interruptedLine);
    column->addWidget(m_interruptedLine);
    m_statusRow = new RecordingTransferStatus(m_transfer, QString(), m_banner);
    column->addWidget(m_statusRow);
    m_heldLine = new StatusLine(m_banner);
    column->addWidget(m_heldLine);
    if (parent)
        m_keys = std::make_unique<TransferKeys>(parent, m_statusRow->cancelButton());

    connect(&m_transfer, &RecordingTransferModel::stateChanged, this, &RecordingArchiveActions::refresh);
    connect(&m_transfer, &RecordingTransferModel::lastExportChanged, this, &RecordingArchiveActions::refresh);
    connect(&m_transfer.captureActivity(), &CaptureActivity::busyChanged, this,
        &RecordingArchiveActions::refresh);
    if (m_library)
        connect(m_library, &LibraryModel::recordingTransferInProgressChanged, this,
            &RecordingArchiveActions::refresh);
    refresh();
}

RecordingArchiveActions::~RecordingArchiveActions() = default;

void RecordingArchiveActions::disableWhileTransferring(QWidget *content)
{
    m_content.append(content);
    refresh();
}

namespace {

// Keys that only move about (to another control, along a text) still work
// while the content is held: the keyboard is never trapped in it.
bool movesOnly(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    default:
        return false;
    }
}

} // namespace

bool RecordingArchiveActions::eventFilter(QObject *watched, QEvent *event)
{
    // Held content takes no edits and no presses while the transfer runs;
    // the first one is refused on the screen's line, with the reason.
    if (!m_holding || !watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (movesOnly(static_cast<QKeyEvent *>(event)))
            return false;
        break;
    case QEvent::ShortcutOverride:
        // A shortcut of the window (Ctrl+1, Ctrl+W) is the window's, not an edit.
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    auto *widget = static_cast<QWidget *>(watched);
    const bool held
        = std::any_of(m_content.cbegin(), m_content.cend(), [widget](const QPointer<QWidget> &content) {
              return content && (content == widget || content->isAncestorOf(widget));
          });
    if (!held)
        return false;
    if (!std::exchange(m_refusedWhileHeld, true) && event->type() != QEvent::KeyRelease
        && event->type() != QEvent::MouseButtonRelease)
        m_heldLine->report(QStringLiteral("A transfer is running. Editing resumes when it finishes."),
            StatusLine::Kind::error, true);
    return true;
}

QString RecordingArchiveActions::transferOrigin() const
{
    // Keyed by recording: one screen shown in turn for several recordings
    // shows each one's transfers only.
    return m_session ? QStringLiteral("recording:") + m_session->id : QStringLiteral("recording");
}

void RecordingArchiveActions::setSession(const Session &session)
{
    m_session = session;
    m_statusRow->setOrigin(transferOrigin());
    refresh();
}

bool RecordingArchiveActions::isArchived() const
{
    return m_session && RecordingArchiveNames::hasReceipt(m_session->folder);
}

bool RecordingArchiveActions::isUnavailable() const
{
    if (!m_session || m_transfer.isBusy() || m_transfer.captureActivity().isBusy())
        return true;
    return !isFinished();
}

bool RecordingArchiveActions::isFinished() const
{
    if (!m_session || m_transfer.captureActivity().isBusy())
        return false;
    const std::optional<SessionMeta> meta = SessionMeta::read(m_session->metaPath());
    return meta && meta->final;
}

void RecordingArchiveActions::refresh()
{
    // An open Export menu holds the keys for its button.
    QWidget *focus = m_keys ? TransferKeys::focusIn(m_exportButton) : nullptr;
    if (focus && (focus == m_menu || m_menu->isAncestorOf(focus)))
        focus = m_exportButton;
    if (m_library) {
        // Held, not disabled: disabling a screen sends a reader one event
        // for each control in it, and moves the keys off a control they were
        // on, in whatever window; a reader drops the transfer's outcome in
        // that flood and follows the keys into a window the person is not in.
        const bool holding = m_library->recordingTransferInProgress() && !m_content.isEmpty();
        if (holding != m_holding) {
            m_holding = holding;
            m_refusedWhileHeld = false;
            if (holding) {
                qApp->installEventFilter(this);
            } else {
                qApp->removeEventFilter(this);
                m_heldLine->clear();
            }
        }
    }
    if (!m_transfer.isBusy() && !m_holding)
        m_heldLine->clear();
    const bool archived = isArchived();
    // Not disabled while a transfer runs (it would pass the keys on, in a
    // window the person may not be in): a choice made meanwhile is refused.
    m_exportButton->setEnabled(!isUnavailable() || (m_transfer.isBusy() && m_session && isFinished()));
    m_complete->setEnabled(!archived);
    m_restore->setVisible(archived);
    m_locate->setVisible(archived);
    m_openArchive->setVisible(archived);
    m_offload->setVisible(!archived);

    std::optional<RecordingArchiveReceipt> receipt;
    if (archived)
        receipt = RecordingArchiveReceipt::read(m_session->folder);
    m_archivedLine->setVisible(archived);
    m_driveIcon->setVisible(archived);
    m_interruptedLine->setVisible(receipt && !receipt->finished);
    m_banner->setVisible(archived
        || (m_statusRow->showsTransfer() && (m_transfer.isBusy() || !m_transfer.status().isEmpty())));
    if (m_keys)
        m_keys->settle(focus, !m_transfer.isBusy() && !isUnavailable());
}

void RecordingArchiveActions::run(int operation, bool locateArchive)
{
    if (!m_session)
        return;
    if (m_transfer.isBusy()) {
        m_heldLine->report(QStringLiteral("A transfer is running. Wait until it finishes, then try again."),
            StatusLine::Kind::error, true);
        return;
    }
    m_transfer.chooseAndRun(static_cast<TransferOperation>(operation), { *m_session }, m_library,
        locateArchive, transferOrigin());
}

void RecordingArchiveActions::openArchive()
{
    if (!m_session)
        return;
    const std::optional<RecordingArchiveReceipt> receipt = RecordingArchiveReceipt::read(m_session->folder);
    if (!receipt) {
        m_transfer.refuse(QStringLiteral("The archive record could not be read."), transferOrigin());
        return;
    }
    if (!QFileInfo::exists(receipt->archivePath)) {
        m_transfer.refuse(
            QStringLiteral("Connect the archive drive, or use Locate Archive & Restore if the folder moved."),
            transferOrigin());
        return;
    }
    DesktopReveal::reveal(receipt->archivePath);
}

void RecordingArchiveActions::confirmOffload()
{
    if (m_confirmation)
        return;
    auto *parentWidget = qobject_cast<QWidget *>(parent());
    m_confirmation = new QMessageBox(QMessageBox::Question, QStringLiteral("Offload recording media?"),
        StorageTexts::offloadConfirmation, QMessageBox::NoButton, parentWidget);
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *choose = m_confirmation->addButton(
        QStringLiteral("Choose External or Network Drive…"), QMessageBox::AcceptRole);
    m_confirmation->addButton(QMessageBox::Cancel);
    connect(m_confirmation, &QMessageBox::finished, this, [this, choose] {
        const bool confirmed = m_confirmation && m_confirmation->clickedButton() == choose;
        if (confirmed)
            run(static_cast<int>(TransferOperation::offload), false);
    });
    m_confirmation->open();
}
