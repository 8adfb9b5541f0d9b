#pragma once

#include "Platform/FocusReading.h"
#include "Platform/CapturedInput.h"
#include "Platform/FocusSnapshot.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

// Follows the focus of the X11 desktop on a thread of its own: the active
// window and its application (EWMH, own xcb connection) and the focused
// element (AT-SPI events). Keeps the latest reading for cheap snapshots at the
// moment of a press, and answers fresh ones by asking the application.
// One per process, because libatspi keeps process-wide state.
class X11FocusTracker
{
public:
    static X11FocusTracker &shared();
    ~X11FocusTracker();

    // Starts the thread once; later calls return at once. False when no X11
    // display can be read (then every snapshot is empty).
    bool ensureStarted();
    // What does not work here: no display, or no accessibility bus ("" when all works).
    QString unavailableReason() const;
    bool accessibilityAvailable() const;

    // The latest reading, without any round trip; safe from any thread.
    FocusSnapshot cachedSnapshot() const;
    // Reads active window, application, focused element and page address now,
    // waiting at most timeoutMs for the tracker thread; on time-out the cached
    // reading answers. Never asks this process's own windows synchronously
    // (their accessibility answers on the calling thread).
    FocusSnapshot freshSnapshot(int timeoutMs);
    FocusReading freshReading(int timeoutMs);

    // The stamp for one press, taken on the reading thread as the press is
    // read. Usually the followed reading (for a key, judged by
    // Redactor::snapshotForKey: hidden unless its element is known to receive it); but a key right after a
    // click, Tab, Return, Enter or Escape may land in a field whose focus event is still on its way, so then
    // the application is asked (briefly) and the key is hidden when either answer says so.
    FocusSnapshot snapshotForInput(const CapturedInput &input);

    // How long after a focus-moving press the followed focus is not trusted,
    // and how long a press waits for the application's own answer.
    static constexpr std::chrono::milliseconds focusSettle { 300 };
    static constexpr int pressAnswerTimeoutMs = 500;
    // How long a click waits for the element under the pointer.
    static constexpr int clickAnswerTimeoutMs = 250;

private:
    X11FocusTracker() = default;
    class Worker;

    void run();
    void publish(const FocusReading &reading);
    // Runs the question on the tracker thread; nothing on time-out. A
    // remembered answer becomes the followed reading.
    std::optional<FocusReading> askWorker(
        const std::function<FocusReading(Worker &)> &question, int timeoutMs, bool remember);
    FocusReading readingAt(const CapturedInput &click, int timeoutMs);
    // What X alone tells of a click: its application and window, no element.
    static FocusReading clickReadingFromX(const ClickTarget &target);

    mutable std::mutex m_mutex;
    std::condition_variable m_started;
    bool m_startFinished = false;
    bool m_displayAvailable = false;
    bool m_accessibilityAvailable = false;
    QString m_unavailableReason;
    FocusReading m_cached;
    std::chrono::steady_clock::time_point m_lastFocusMove;
    // While a press waits for the application, later presses queue up and are
    // read only afterwards: they keep the hidden state of the key they waited behind.
    std::chrono::steady_clock::time_point m_lastAnswerAt;
    bool m_lastAnswerRedacted = false;
    std::optional<KeyRedactionReason> m_lastAnswerReason;

    std::thread m_thread;
    GMainContext *m_context = nullptr;
    GMainLoop *m_loop = nullptr;
    Worker *m_worker = nullptr; // lives on the tracker thread
};
