#include "UI/Shell/RecordingStatusBar.h"

#include "Browser/BrowserEventStore.h"
#include "UI/Shell/RecordingStatusBarView.h"

RecordingStatusBar::RecordingStatusBar(QObject *parent)
    : QObject(parent)
{
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        m_viewModel.elapsedSeconds = elapsedSinceStart();
        emit m_viewModel.changed();
    });
}

RecordingStatusBar::~RecordingStatusBar()
{
    dismiss();
}

QString RecordingStatusBar::kindLabel(SessionKind kind)
{
    switch (kind) {
    case SessionKind::workflow:
        return QStringLiteral("Workflow");
    case SessionKind::feedback:
        return QStringLiteral("Review Brief");
    case SessionKind::webFeedback:
        return QStringLiteral("Browser Review Brief");
    case SessionKind::sop:
        return QStringLiteral("SOP");
    }
    return QStringLiteral("Workflow");
}

QString RecordingStatusBar::kindIcon(SessionKind kind)
{
    switch (kind) {
    case SessionKind::workflow:
        return QStringLiteral("record.circle");
    case SessionKind::feedback:
        return QStringLiteral("eye.fill");
    case SessionKind::webFeedback:
        return QStringLiteral("rectangle.on.rectangle");
    case SessionKind::sop:
        return QStringLiteral("list.number");
    }
    return QStringLiteral("record.circle");
}

QString RecordingStatusBar::browserModeLabel(BrowserMode mode)
{
    switch (mode) {
    case BrowserMode::debug:
        return QStringLiteral("Debug");
    case BrowserMode::developer:
        return QStringLiteral("Developer");
    case BrowserMode::uxUI:
        return QStringLiteral("Design Review");
    case BrowserMode::cro:
        return QStringLiteral("CRO");
    }
    return QStringLiteral("Developer");
}

void RecordingStatusBar::follow(const CaptureStatus &status)
{
    if (status.isRecording)
        present(status);
    else
        dismiss();
}

void RecordingStatusBar::present(const CaptureStatus &status)
{
    m_viewModel.kindLabel = kindLabel(status.currentSessionKind);
    m_viewModel.kindIcon = kindIcon(status.currentSessionKind);
    m_viewModel.isStopping = status.isStopping;
    // While recording only notices show: the event descriptions would put key
    // names on screen, into the recording itself.
    // A capture that stopped by itself says why for as long as it finishes.
    m_viewModel.statusLine = !status.stopNotice.isEmpty() ? status.stopNotice
        : status.isStopping                               ? status.statusLine
                                                          : status.captureNotice;
    m_viewModel.startedAt
        = status.currentSession ? status.currentSession->createdAt : QDateTime::currentDateTimeUtc();
    if (status.currentSessionKind == SessionKind::webFeedback && status.currentSession)
        m_viewModel.browserModeLabel
            = browserModeLabel(BrowserEventStore(status.currentSession->folder).readMode());
    else
        m_viewModel.browserModeLabel.reset();

    if (!m_panel) {
        m_panel = new RecordingStatusBarView(&m_viewModel);
        connect(m_panel, &RecordingStatusBarView::stopClicked, this, &RecordingStatusBar::stopRequested);
        connect(
            m_panel, &RecordingStatusBarView::showClicked, this, &RecordingStatusBar::showTandrelRequested);
        // Clear of Tandrel's windows; a bar the user dragged stays where it was put.
        m_placement.follow(m_panel);
    }
    m_panel->show();
    m_panel->raise();
    startClock();
}

void RecordingStatusBar::dismiss()
{
    m_clock.stop();
    m_placement.release();
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
    }
}

void RecordingStatusBar::startClock()
{
    m_clock.stop();
    m_viewModel.elapsedSeconds = elapsedSinceStart();
    emit m_viewModel.changed();
    m_clock.start();
}

int RecordingStatusBar::elapsedSinceStart() const
{
    const qint64 ms = m_viewModel.startedAt.msecsTo(QDateTime::currentDateTimeUtc());
    return ms <= 0 ? 0 : static_cast<int>(ms / 1000);
}
