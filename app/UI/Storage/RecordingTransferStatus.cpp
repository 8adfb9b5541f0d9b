#include "UI/Storage/RecordingTransferStatus.h"

#include "Storage/RecordingTransferModel.h"
#include "UI/Access/StatusChorus.h"
#include "UI/Access/StatusLine.h"
#include "UI/Editors/DesktopReveal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <utility>

RecordingTransferStatus::RecordingTransferStatus(
    RecordingTransferModel &transfer, const QString &origin, QWidget *parent)
    : QWidget(parent)
    , m_transfer(transfer)
    , m_origin(origin)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_busy = new QProgressBar(this);
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(60, 10);
    layout->addWidget(m_busy);
    m_status = new StatusLine(this);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The Storage screen and the recording's own screen can both be in view:
    // one transfer, one voice.
    auto *chorus = m_transfer.findChild<StatusChorus *>(QString(), Qt::FindDirectChildrenOnly);
    if (!chorus)
        chorus = new StatusChorus(&m_transfer);
    m_status->joinChorus(chorus);
    layout->addWidget(m_status, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_transfer.cancel(); });
    layout->addWidget(m_cancel);
    m_showExport = new QPushButton(QStringLiteral("Show Export"), this);
    connect(m_showExport, &QPushButton::clicked, this, [this] {
        if (m_transfer.lastExport())
            DesktopReveal::reveal(*m_transfer.lastExport());
    });
    layout->addWidget(m_showExport);
    connect(&m_transfer, &RecordingTransferModel::stateChanged, this, &RecordingTransferStatus::refresh);
    connect(&m_transfer, &RecordingTransferModel::lastExportChanged, this, &RecordingTransferStatus::refresh);
    connect(&m_transfer, &RecordingTransferModel::errorChanged, this, &RecordingTransferStatus::refresh);
    m_outcomesSeen = m_transfer.outcomes();
    refresh();
}

QString RecordingTransferStatus::shownText(const RecordingTransferModel &transfer)
{
    const QString &status = transfer.status();
    const std::optional<QString> &error = transfer.error();
    if (!error || error->isEmpty() || status.contains(*error))
        return status;
    if (status.isEmpty())
        return *error;
    // How the run ended, then why.
    return status + QLatin1Char(' ') + *error;
}

bool RecordingTransferStatus::errorInView(const RecordingTransferModel &transfer)
{
    const auto *chorus = transfer.findChild<StatusChorus *>(QString(), Qt::FindDirectChildrenOnly);
    return transfer.error() && chorus && chorus->inActiveWindow();
}

void RecordingTransferStatus::setOrigin(const QString &origin)
{
    if (origin == m_origin)
        return;
    m_origin = origin;
    refresh();
}

bool RecordingTransferStatus::showsTransfer() const
{
    return m_transfer.origin().isEmpty() || m_transfer.origin() == m_origin;
}

void RecordingTransferStatus::refresh()
{
    const bool fresh = std::exchange(m_outcomesSeen, m_transfer.outcomes()) != m_transfer.outcomes();
    if (!showsTransfer()) {
        m_busy->setVisible(false);
        m_status->clear();
        m_cancel->setVisible(false);
        m_showExport->setVisible(false);
        return;
    }
    m_busy->setVisible(m_transfer.isBusy());
    // Each step and the end of a run are heard; an empty line goes away (an
    // empty selectable label is still a focusable object with nothing to say).
    // A run ended or refused again with the same words is spoken again.
    const StatusLine::Kind kind = m_transfer.error() ? StatusLine::Kind::error : StatusLine::Kind::result;
    // Spoken as it happens: a step of the run, or its end. A line made or
    // brought up to date later (a screen opened after the run) shows what the
    // transfer says without saying it again as news.
    if (fresh || m_transfer.isBusy())
        m_status->report(shownText(m_transfer), kind, fresh);
    else
        m_status->restate(shownText(m_transfer), kind);
    m_cancel->setVisible(m_transfer.isBusy());
    m_showExport->setVisible(m_transfer.lastExport().has_value());
}
