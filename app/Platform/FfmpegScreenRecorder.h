#pragma once

#include "Platform/ScreenCaptureSource.h"
#include "Platform/ScreenRecordingOutcome.h"

#include <QByteArray>

#include <memory>
#include <vector>

// The screen recorder on X11: x11grab of the primary monitor at 15 frames per
// second, scaled and encoded to H.264 in video/walkthrough.mov by a worker
// thread of its own; the main thread only sees state changes. The recording
// itself runs in the media library, loaded at the first start if it is not yet.
class FfmpegScreenRecorder final : public ScreenCaptureSource
{
    Q_OBJECT

public:
    struct Options
    {
        QByteArray displayName; // empty: $DISPLAY
        int stopTimeoutMs = 30000;
    };

    explicit FfmpegScreenRecorder(QObject *parent = nullptr);
    explicit FfmpegScreenRecorder(Options options, QObject *parent = nullptr);
    ~FfmpegScreenRecorder() override;

    bool isRecording() const override { return m_isRecording; }
    QString outputPath() const override { return m_outputPath; }
    QString lastError() const override { return m_lastError; }

    QFuture<QString> start(const QString &folder, MicrophoneAudio microphone, qint64 timeZeroUs) override;
    QFuture<std::optional<QString>> stop() override;
    void endSoundAt(qint64 atUs) override;
    std::optional<qint64> soundCutAtStop() const override;
    bool closeWithoutEventLoop(QDeadlineTimer deadline) override;

    // Counters of the latest finished recording (diagnostics, benchmark).
    ScreenRecordingOutcome lastOutcome() const { return m_lastOutcome; }

private:
    struct Worker;

    void commitStart(const std::shared_ptr<Worker> &worker, const QString &moviePath);
    void failStart(const std::shared_ptr<Worker> &worker, std::exception_ptr error);
    void finishWorker(const std::shared_ptr<Worker> &worker, const ScreenRecordingOutcome &outcome);
    void endStopWait(const std::shared_ptr<Worker> &worker);
    void setRecording(bool recording);
    void setLastError(const QString &error);
    void reap(const std::shared_ptr<Worker> &worker);

    Options m_options;
    bool m_isRecording = false;
    QString m_outputPath;
    QString m_lastError;
    ScreenRecordingOutcome m_lastOutcome;
    std::shared_ptr<Worker> m_current; // starting or recording
    std::vector<std::shared_ptr<Worker>> m_workers; // every worker whose thread is still to be joined
};
