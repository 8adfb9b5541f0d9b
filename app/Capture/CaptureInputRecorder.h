#pragma once

#include "Capture/PanelPressHold.h"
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
    explicit CaptureInputRecorder(CaptureCoordinator &coordinator);

    void handleInput(const CapturedInput &input);
    void handleAppSwitch(const std::optional<QString> &app);
    // The tray reported a press on Tandrel's icon (see PanelPressHold).
    void handleTrayIconPressed(qint64 atMs) { m_panelPresses.iconPressed(atMs); }
    // The capture is ending: presses still waiting for the tray are recorded.
    void releaseHeld() { m_panelPresses.release(); }
    // A new capture tells each keys-hidden notice again.
    void reset()
    {
        m_keysHiddenAnnounced.clear();
        m_panelPresses.clear();
    }

private:
    // held: it waited behind a press on a panel, and happened when it was read.
    void record(const CapturedInput &input, bool held);

    CaptureCoordinator &m_coordinator;
    PanelPressHold m_panelPresses;
    // Notices of keys this capture hid (by application and reason), already told.
    QSet<QString> m_keysHiddenAnnounced;
};
