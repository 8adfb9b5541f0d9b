#include "Updates/UpdateSafetyGate.h"

UpdateSafetyGate::UpdateSafetyGate(ActivityProvider activity, QObject *parent)
    : QObject(parent)
    , m_activity(std::move(activity))
{
    m_retry.setInterval(1000);
    m_retry.setTimerType(Qt::PreciseTimer);
    connect(&m_retry, &QTimer::timeout, this, &UpdateSafetyGate::resumeIfIdle);
}

void UpdateSafetyGate::whenIdle(Step action, Step dropped)
{
    Step replacedDropped = std::move(m_pendingDropped);
    const bool replacing = static_cast<bool>(m_pendingAction);
    cancel();
    m_pendingAction = std::move(action);
    m_pendingDropped = std::move(dropped);
    // The replaced step is answered before the new one can run, in the order
    // the engine asked them.
    if (replacing && replacedDropped)
        replacedDropped();
    if (!m_pendingAction)
        return;
    resumeIfIdle();
    if (m_pendingAction && !m_retry.isActive())
        m_retry.start();
}

void UpdateSafetyGate::cancel()
{
    m_retry.stop();
    m_pendingAction = {};
    m_pendingDropped = {};
}

void UpdateSafetyGate::resumeIfIdle()
{
    if (!m_pendingAction || m_activity().isBusy())
        return;
    Step action = std::move(m_pendingAction);
    m_pendingAction = {};
    m_pendingDropped = {};
    m_retry.stop();
    // Cleared before running, so a follow-up whenIdle from inside survives.
    action();
}
