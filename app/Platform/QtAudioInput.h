#pragma once

#include "Platform/AudioInput.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AudioFileWriter;
class ReceivedSound;
class QAudioSource;
class SoundStreamWatch;

// The microphone through Qt Multimedia (PulseAudio or PipeWire underneath), in
// the media library.
class QtAudioInput final : public AudioInput
{
public:
    // Whether the sound server offers any input.
    static bool hasInput();
    // See MediaModule::startAudioInput.
    static std::unique_ptr<AudioInput> start(
        AudioFileWriter &writer, const QString &path, std::function<void(const QString &)> stoppedBy);

    ~QtAudioInput() override;

    QIODevice *stream() const override { return m_stream; }
    qint64 bytesFor(qint64 us) const override;
    int sampleRate() const override;
    int bytesPerFrame() const override;
    char silentByte() const override;
    void stop() override;
    void stopReporting() override;
    void heard(const char *data, qint64 bytes, qint64 sampledUntilUs) override;
    void tellQuiet(std::function<void(const SoundQuiet &)> told) override { m_quietTold = std::move(told); }

    // Lives as long as the input: a watch of the inputs may hang on it.
    QObject *context() const;
    // Whether a device of the name the input was opened on is still listed.
    // Its watch follows the stream by the server's own index: a second
    // device of that name is no loss, and a move to it is told by the watch.
    bool deviceStillListed() const;
    // Tells `stoppedBy` why the input ended, once, unless stopped or silenced.
    void report(const QString &reason);

private:
    QtAudioInput(std::unique_ptr<QAudioSource> source, QIODevice *stream, const QByteArray &deviceId,
        std::function<void(const QString &)> stoppedBy);

    std::unique_ptr<QAudioSource> m_source;
    // Where the server has the stream record from; ends before the source does.
    std::unique_ptr<SoundStreamWatch> m_watch;
    QIODevice *m_stream;
    QByteArray m_deviceId;
    std::function<void(const QString &)> m_stoppedBy;
    std::function<void(const SoundQuiet &)> m_quietTold;
    std::shared_ptr<ReceivedSound> m_received;
    QMetaObject::Connection m_reporting;
};
