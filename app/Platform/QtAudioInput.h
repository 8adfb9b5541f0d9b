#pragma once

#include "Platform/AudioInput.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AudioFileWriter;
class QAudioSource;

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
    void stop() override;
    void stopReporting() override;

private:
    QtAudioInput(std::unique_ptr<QAudioSource> source, QIODevice *stream,
        std::function<void(const QString &)> stoppedBy);

    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_stream;
    QMetaObject::Connection m_reporting;
};
