#pragma once

#include "Platform/CapturedInput.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>

// A press on a panel may be on Tandrel's own tray icon where the tray draws
// the icons itself (a StatusNotifierItem host): nothing in the press tells,
// only the tray's call that follows it (it activates the icon or asks for its
// menu, on the release at the latest). Such a press waits a moment for that
// call, with whatever comes after it kept in order behind it: it is dropped
// when the call comes, and passed on when the moment ends without one.
class PanelPressHold : public QObject
{
public:
    using Deliver = std::function<void(const CapturedInput &, bool held)>;

    // How long a press on a panel waits for the tray: past a slow release.
    static constexpr int holdMs = 1500;

    // Counts the moment out. A QTimer unless one is given: a test steps its
    // own by hand to see the moment last as long as it says.
    class Timer
    {
    public:
        virtual ~Timer() = default;
        virtual void start(int ms, std::function<void()> ended) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
        // The length asked for when last started.
        virtual int lengthMs() const = 0;
    };

    explicit PanelPressHold(Deliver deliver, QObject *parent = nullptr, std::unique_ptr<Timer> timer = {});

    // Every input passes here, in the order read.
    void take(const CapturedInput &input);
    // The tray reported a press on Tandrel's icon at that moment: the panel
    // presses read up to then were Tandrel's.
    void iconPressed(qint64 atMs);
    // Passes on everything held, in order (the capture is ending).
    void release();
    // Forgets everything held (a new capture).
    void clear();
    // Whether a press waits for the tray's call: something may still be passed on.
    bool isWaiting() const { return m_timer->isActive(); }
    // How long the current moment was set to last.
    int waitingMs() const { return m_timer->lengthMs(); }

private:
    void startHold();
    void deliverHeld();

    Deliver m_deliver;
    std::deque<CapturedInput> m_held;
    std::unique_ptr<Timer> m_timer;
    qint64 m_lastIconPressMs = 0;
};
