#pragma once

#include "Updates/UpdateActivity.h"

#include <QObject>
#include <QTimer>

#include <functional>

// Holds one deferred update step and runs it as soon as the activity is idle,
// re-checking once a second while it waits. A newer step replaces a waiting
// one; the replaced step's `dropped` handler runs then, so whatever the update
// engine waits for (a reply, an acknowledgement) is still answered.
class UpdateSafetyGate : public QObject
{
    Q_OBJECT

public:
    using ActivityProvider = std::function<UpdateActivity()>;
    using Step = std::function<void()>;

    explicit UpdateSafetyGate(ActivityProvider activity, QObject *parent = nullptr);

    UpdateActivity activity() const { return m_activity(); }
    bool isWaiting() const { return static_cast<bool>(m_pendingAction); }

    // Makes `action` the pending step and runs it now when idle. A step that
    // was waiting is dropped: its action never runs, its `dropped` handler does.
    void whenIdle(Step action, Step dropped = {});
    // Drops the pending step without running either handler: the update run it
    // belonged to has ended.
    void cancel();

private:
    void resumeIfIdle();

    ActivityProvider m_activity;
    Step m_pendingAction;
    Step m_pendingDropped;
    QTimer m_retry;
};
