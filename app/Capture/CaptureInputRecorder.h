#pragma once

#include "Platform/CapturedInput.h"

#include <QSet>
#include <QString>

#include <optional>

class CaptureCoordinator;

// Clicks, keys and application switches of the running capture, as events in
// its log: each with the focus it happened in, keys hidden where they must be,
// and the status line telling what was recorded.
class CaptureInputRecorder
{
public:
    explicit CaptureInputRecorder(CaptureCoordinator &coordinator)
        : m_coordinator(coordinator)
    {
    }

    void handleInput(const CapturedInput &input);
    void handleAppSwitch(const std::optional<QString> &app);
    // A new capture tells each keys-hidden notice again.
    void reset() { m_keysHiddenAnnounced.clear(); }

private:
    CaptureCoordinator &m_coordinator;
    // Notices of keys this capture hid (by application and reason), already told.
    QSet<QString> m_keysHiddenAnnounced;
};
