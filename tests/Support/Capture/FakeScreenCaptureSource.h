#pragma once

#include "Core/TandrelError.h"
#include "Platform/ScreenCaptureSource.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QStringList>

#include <memory>

namespace tandrel::test {

// A screen recorder whose start succeeds, fails or waits as the test says.
// A successful start writes a small real video/walkthrough.mov.
class FakeScreenCaptureSource final : public ScreenCaptureSource
{
public:
    enum class StartMode { succeed, fail, hold };

    StartMode startMode = StartMode::succeed;
    QString failure = QStringLiteral("Screen recording is not permitted");
    QStringList calls;
    QList<qint64> timeZeros; // of each start, as asked
    std::optional<qint64> soundEndedAtUs; // of endSoundAt()
    bool recordingWhenSoundEnded = false;

    void endSoundAt(qint64 atUs) override
    {
        soundEndedAtUs = atUs;
        recordingWhenSoundEnded = m_recording;
    }

    bool isRecording() const override { return m_recording; }
    QString outputPath() const override { return m_outputPath; }
    QString lastError() const override { return m_lastError; }

    QFuture<QString> start(const QString &folder, MicrophoneAudio microphone, qint64 timeZeroUs) override
    {
        calls << (microphone == MicrophoneAudio::included ? QStringLiteral("start+mic")
                                                          : QStringLiteral("start"));
        timeZeros << timeZeroUs;
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        auto future = promise->future();
        m_pending.append({ promise, folder });
        if (startMode == StartMode::succeed)
            completeStart(m_pending.size() - 1);
        else if (startMode == StartMode::fail)
            failStart(m_pending.size() - 1);
        return future;
    }
    QFuture<std::optional<QString>> stop() override
    {
        calls << QStringLiteral("stop");
        if (m_recording) {
            m_recording = false;
            emit isRecordingChanged();
        }
        return QtFuture::makeReadyFuture(std::optional<QString>(m_outputPath));
    }

    int pendingStarts() const { return m_pending.size(); }
    void completeStart(qsizetype position = 0)
    {
        // One recorder: a second recording is refused, as the real one does.
        if (m_recording) {
            const QString previous = failure;
            failure = QStringLiteral("Screen recording is already running");
            failStart(position);
            failure = previous;
            return;
        }
        auto [promise, folder] = m_pending.takeAt(position);
        QDir().mkpath(folder + QStringLiteral("/video"));
        const QString path = folder + QStringLiteral("/video/walkthrough.mov");
        QFile movie(path);
        if (movie.open(QIODevice::WriteOnly))
            movie.write("fake movie");
        m_outputPath = path;
        m_recording = true;
        m_lastError.clear();
        emit isRecordingChanged();
        emit outputPathChanged();
        promise->addResult(path);
        promise->finish();
    }
    void failStart(qsizetype position = 0)
    {
        auto entry = m_pending.takeAt(position);
        m_lastError = failure;
        emit lastErrorChanged();
        entry.promise->setException(
            std::make_exception_ptr(DomainError(QStringLiteral("Tandrel.ScreenRecorder"), 2, failure)));
        entry.promise->finish();
    }

private:
    struct Pending
    {
        std::shared_ptr<QPromise<QString>> promise;
        QString folder;
    };
    QList<Pending> m_pending;
    bool m_recording = false;
    QString m_outputPath;
    QString m_lastError;
};

} // namespace tandrel::test
