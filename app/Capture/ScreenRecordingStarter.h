#pragma once

#include "Capture/FutureSteps.h"
#include "Library/Session.h"
#include "Platform/ScreenCaptureSource.h"

#include <QFuture>

#include <optional>

class CaptureCoordinator;

// Starts the screen recorder for a capture without holding up the capture's
// other sources, and settles what the start's outcome means once it arrives.
class ScreenRecordingStarter
{
public:
    explicit ScreenRecordingStarter(CaptureCoordinator &coordinator)
        : m_coordinator(coordinator)
    {
    }

    // startedAtMs: the wall-clock time of the capture's start event, the movie's time zero.
    void start(const Session &session, ScreenCaptureSource::MicrophoneAudio microphone, qint64 startedAtMs);
    // The latest start's task; the stop waits for it before stopping the recorder.
    std::optional<QFuture<void>> task() const { return m_task; }
    // A failed start forgets the task; the task itself runs to its end.
    void cancelAndClear() { m_task.reset(); }

private:
    void startRecorder(const FutureSteps::TaskHandle &task, quint64 generation, const Session &session,
        ScreenCaptureSource::MicrophoneAudio microphone, qint64 startedAtMs);

    CaptureCoordinator &m_coordinator;
    std::optional<QFuture<void>> m_task;
    quint64 m_generation = 0;
};
