#pragma once

#include "Core/TandrelError.h"
#include "Platform/MicrophoneInput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

#include <memory>

namespace tandrel::test {

// A microphone that writes a small real audio file and, when stopped, answers
// with the transcript the test scripted. stop() can be held to look at the
// "finishing" state.
class FakeMicrophoneInput final : public MicrophoneInput
{
public:
    MicrophoneAuthorization authorization = MicrophoneAuthorization::authorized;
    SoundServerState soundServer = SoundServerState::running;
    bool grantsOnRequest = true;
    bool failsToStart = false;
    bool holdStop = false;
    QString transcript = QStringLiteral("open the settings and press save");
    QString status = QStringLiteral("Transcribed on device");
    QList<VoiceTranscriptionSegment> segments { { 0.5, 1.5, QStringLiteral("open the settings") },
        { 2.5, 1.0, QStringLiteral("and press save") } };
    QStringList calls;
    // Where endSoundAt() ended the sound (wall-clock microseconds), and whether it was recording then.
    std::optional<qint64> soundEndedAtUs;
    bool recordingWhenSoundEnded = false;

    bool isRecording() const override { return m_recordingPath.has_value(); }

    void endSoundAt(qint64 atUs) override
    {
        soundEndedAtUs = atUs;
        recordingWhenSoundEnded = isRecording();
    }

    QString start(
        const QString &folder, const QString &folderName, const std::optional<QString> &fileName) override
    {
        calls << QStringLiteral("start ") + folderName;
        if (isRecording())
            throw DomainError(QStringLiteral("Tandrel.Voice"), 1, QStringLiteral("Already recording"));
        if (failsToStart)
            throw DomainError(QStringLiteral("Tandrel.Voice"), 2, QStringLiteral("No microphone"));
        const QString dir = folder + QLatin1Char('/') + folderName;
        QDir().mkpath(dir);
        QString name;
        if (fileName) {
            name = *fileName;
        } else {
            const int existing = QDir(dir).entryList({ QStringLiteral("*.caf") }, QDir::Files).size();
            name = QString::asprintf("note-%03d.caf", existing + 1);
        }
        const QString path = dir + QLatin1Char('/') + name;
        QFile audio(path);
        if (audio.open(QIODevice::WriteOnly))
            audio.write("caff fake audio");
        m_recordingPath = path;
        emit isRecordingChanged();
        return path;
    }

    QFuture<std::optional<VoiceRecordingResult>> stop() override
    {
        calls << QStringLiteral("stop");
        if (!m_recordingPath)
            return QtFuture::makeReadyFuture(std::optional<VoiceRecordingResult>());
        const QString path = *m_recordingPath;
        m_recordingPath.reset();
        emit isRecordingChanged();
        m_stopPromise = std::make_shared<QPromise<std::optional<VoiceRecordingResult>>>();
        m_stopPromise->start();
        auto future = m_stopPromise->future();
        m_stoppedPath = path;
        if (!holdStop)
            finishStop();
        return future;
    }

    bool stopPending() const { return m_stopPromise != nullptr; }
    void finishStop()
    {
        auto promise = std::move(m_stopPromise);
        VoiceRecordingResult result { m_stoppedPath, transcript, status, segments };
        QFile sidecar(QFileInfo(m_stoppedPath).path() + QLatin1Char('/')
            + QFileInfo(m_stoppedPath).completeBaseName() + QStringLiteral(".txt"));
        if (sidecar.open(QIODevice::WriteOnly))
            sidecar.write(transcript.toUtf8());
        promise->addResult(std::optional<VoiceRecordingResult>(result));
        promise->finish();
    }

    void cancel() override
    {
        calls << QStringLiteral("cancel");
        if (m_recordingPath) {
            m_recordingPath.reset();
            emit isRecordingChanged();
        }
    }

    MicrophoneAuthorization authorizationStatus() const override { return authorization; }
    SoundServerState soundServerNow() const override { return soundServer; }
    QFuture<bool> requestMic() override
    {
        calls << QStringLiteral("requestMic");
        if (grantsOnRequest)
            authorization = MicrophoneAuthorization::authorized;
        return QtFuture::makeReadyFuture(grantsOnRequest);
    }

private:
    std::optional<QString> m_recordingPath;
    QString m_stoppedPath;
    std::shared_ptr<QPromise<std::optional<VoiceRecordingResult>>> m_stopPromise;
};

} // namespace tandrel::test
