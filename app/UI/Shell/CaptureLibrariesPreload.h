#pragma once

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

// Loads the media library (FFmpeg) and the capture devices' libraries on a
// thread of its own shortly after the main window is up: the window never
// waits for them, and the first capture finds them loaded (a capture started
// meanwhile waits for the load to end). What needs the media library loaded
// (the microphone check) can follow the load, not wait for it.
class CaptureLibrariesPreload
{
public:
    CaptureLibrariesPreload();
    // Waits for a load under way: it ends on its own, and the process must not
    // unload FFmpeg under it.
    ~CaptureLibrariesPreload();
    CaptureLibrariesPreload(const CaptureLibrariesPreload &) = delete;
    CaptureLibrariesPreload &operator=(const CaptureLibrariesPreload &) = delete;

    // Starts the load once this thread's event loop has run for `delay`; calls
    // after the first do nothing.
    void scheduleAfter(std::chrono::milliseconds delay);
    // Called on the application's thread once the load ended, loaded or not (never
    // once `context` is gone).
    void whenLoaded(QObject *context, std::function<void()> loaded);

private:
    void start();

    QTimer m_delay;
    bool m_scheduled = false;
    std::thread m_loader;
    QPointer<QObject> m_context;
    std::function<void()> m_loaded;
};
