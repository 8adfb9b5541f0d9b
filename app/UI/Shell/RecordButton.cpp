#include "UI/Shell/RecordButton.h"

#include "Capture/CaptureCoordinator.h"
#include "UI/Icons/SymbolIcon.h"

#include <QAction>

#include <algorithm>

RecordButton::RecordButton(CaptureCoordinator *coordinator, RecordingTarget target,
    std::optional<QString> title, QString stoppedIcon, bool startsWithNarration, QWidget *parent)
    : QPushButton(parent)
    , m_coordinator(coordinator)
    , m_target(std::move(target))
    , m_title(std::move(title))
    , m_stoppedIcon(std::move(stoppedIcon))
    , m_startsWithNarration(startsWithNarration)
{
    connect(this, &QPushButton::clicked, this, &RecordButton::act);
    for (auto signal : { &CaptureCoordinator::isRecordingChanged, &CaptureCoordinator::isStoppingChanged,
             &CaptureCoordinator::isCountingDownChanged })
        connect(m_coordinator, signal, this, &RecordButton::refresh);
    refresh();
}

QString RecordButton::recordTitle() const
{
    if (m_coordinator->isStopping())
        return QStringLiteral("Finishing...");
    if (m_coordinator->isCountingDown())
        return QStringLiteral("Starting…");
    if (m_coordinator->isRecording())
        return QStringLiteral("Stop");
    return m_title.value_or(QStringLiteral("Record"));
}

QString RecordButton::recordIcon() const
{
    if (m_coordinator->isStopping())
        return QStringLiteral("hourglass");
    if (m_coordinator->isCountingDown())
        return QStringLiteral("timer");
    if (m_coordinator->isRecording())
        return QStringLiteral("stop.circle.fill");
    return m_stoppedIcon;
}

QString RecordButton::recordHelp() const
{
    if (m_coordinator->isStopping())
        return QStringLiteral("Tandrel is finishing the current recording.");
    if (m_coordinator->isCountingDown())
        return QStringLiteral("Counting down — Space starts now, Esc cancels.");
    if (m_coordinator->isRecording())
        return QStringLiteral("Stop the current capture and generate the draft files.");
    return m_startsWithNarration
        ? QStringLiteral("Record a workflow with screen video, microphone audio, clicks, and keystrokes.")
        : QStringLiteral("Record a workflow from your screen, clicks, and keystrokes.");
}

void RecordButton::refresh()
{
    setText(recordTitle());
    setIcon(SymbolIcon::icon(recordIcon()));
    setToolTip(recordHelp());
    const QKeySequence keys = m_coordinator->isRecording() ? QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Period)
                                                           : QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R);
    setShortcut(windowActionUses(keys) ? QKeySequence() : keys);
    setEnabled(!m_coordinator->isStopping());
    setStyleSheet(
        m_coordinator->isRecording() ? QStringLiteral("QPushButton { color: #d93025; }") : QString());
}

void RecordButton::showEvent(QShowEvent *event)
{
    QPushButton::showEvent(event);
    refresh();
}

// The main window's Capture menu binds the same keys ("Create SOP"): two owners
// in one window make Qt ignore the keys, so there the menu keeps them.
bool RecordButton::windowActionUses(const QKeySequence &keys) const
{
    if (window() == this)
        return false;
    const QList<QAction *> actions = window()->findChildren<QAction *>();
    return std::any_of(actions.begin(), actions.end(),
        [&](const QAction *action) { return action->shortcuts().contains(keys); });
}

void RecordButton::act()
{
    if (m_coordinator->isRecording())
        m_coordinator->stop();
    else if (m_coordinator->isCountingDown())
        m_coordinator->cancelPendingStart();
    else if (m_startsWithNarration)
        m_coordinator->startWithNarration(m_target);
    else
        m_coordinator->start(m_target);
}
