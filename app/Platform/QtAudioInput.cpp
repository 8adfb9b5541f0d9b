#include "Platform/QtAudioInput.h"

#include "Core/TandrelError.h"
#include "Platform/AudioFileWriter.h"
#include "Platform/QtVoiceRecorder.h"
#include "Platform/ReceivedSound.h"
#include "Platform/SoundStreamWatch.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>

#include <map>
#include <utility>

namespace {

const QString kDomain = QStringLiteral("Tandrel.Voice");

QString describe(QAudio::Error error)
{
    switch (error) {
    case QAudio::OpenError:
        return QStringLiteral("the audio input could not be opened");
    case QAudio::IOError:
        return QStringLiteral("the audio input failed while reading");
    case QAudio::UnderrunError:
        return QStringLiteral("the audio input ran dry");
    case QAudio::FatalError:
        return QStringLiteral("the audio input is no longer usable");
    case QAudio::NoError:
        break;
    }
    return QStringLiteral("the audio input did not start");
}

} // namespace

bool QtAudioInput::hasInput()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

std::unique_ptr<AudioInput> QtAudioInput::start(
    AudioFileWriter &writer, const QString &path, std::function<void(const QString &)> stoppedBy)
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (inputs.isEmpty())
        throw DomainError(
            kDomain, QtVoiceRecorder::kNoMicrophone, QStringLiteral("No microphone is connected"));
    // The narration records where the movie's sound does: where libpulse opens
    // a recording that names no source (PULSE_SOURCE, client.conf), which Qt,
    // naming the server's default itself, would not follow.
    const SoundStreamWatch::ClientSource chosen = SoundStreamWatch::clientSource(5000);
    if (!chosen.why.isEmpty())
        throw DomainError(kDomain, QtVoiceRecorder::kMicrophoneDidNotStart,
            QStringLiteral("Microphone did not start: ") + chosen.why);
    QAudioDevice device;
    if (!chosen.name.isEmpty()) {
        for (const QAudioDevice &input : inputs)
            if (input.id() == chosen.name)
                device = input;
        if (device.isNull())
            throw DomainError(kDomain, QtVoiceRecorder::kMicrophoneDidNotStart,
                QStringLiteral("Microphone did not start: the sound settings choose %1, which is not a "
                               "microphone the narration can open")
                    .arg(QString::fromUtf8(chosen.name)));
    } else {
        // No server said where: Qt's own choice, as before.
        device = QMediaDevices::defaultAudioInput();
        // A server without a default source may still offer inputs.
        if (device.isNull())
            device = inputs.constFirst();
    }
    QAudioFormat format = device.preferredFormat();
    // An 8-bit input is the one layout the file cannot hold: ask the sound
    // server for 16-bit samples of the same rate and channels instead.
    if (!writer.accepts(format.sampleFormat()))
        format.setSampleFormat(QAudioFormat::Int16);

    writer.open(path, format);

    auto source = std::make_unique<QAudioSource>(device, format);
    QIODevice *stream = source->start();
    if (!stream || source->error() != QAudio::NoError) {
        const QString reason = describe(source->error());
        source->stop();
        // The file stays, holding its header and no audio.
        writer.close();
        throw DomainError(kDomain, QtVoiceRecorder::kMicrophoneDidNotStart,
            QStringLiteral("Microphone did not start: ") + reason);
    }
    return std::unique_ptr<AudioInput>(
        new QtAudioInput(std::move(source), stream, device.id(), std::move(stoppedBy)));
}

QtAudioInput::QtAudioInput(std::unique_ptr<QAudioSource> source, QIODevice *stream, const QByteArray &deviceId,
    std::function<void(const QString &)> stoppedBy)
    : m_source(std::move(source))
    , m_stream(stream)
    , m_deviceId(deviceId)
    , m_stoppedBy(std::move(stoppedBy))
{
    QAudioSource *started = m_source.get();
    m_reporting = QObject::connect(started, &QAudioSource::stateChanged, started, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source->error() != QAudio::NoError)
            report(describe(m_source->error()));
    });
    // The stream must go on recording the device it was opened on: the
    // server's own word on where it records is followed, and any other
    // source ends the note rather than have it record that source unseen.
    m_received = std::make_shared<ReceivedSound>();
    m_watch = std::make_unique<SoundStreamWatch>(
        SoundStreamWatch::Stream { SoundStreamWatch::qtStreamPrefix(), true, deviceId },
        [this, started](const QString &why) {
            // The source owns this input's reporting and outlives the watch.
            QMetaObject::invokeMethod(started, [this, why] { report(why); }, Qt::QueuedConnection);
        },
        m_received,
        [this, started](const SoundQuiet &news) {
            QMetaObject::invokeMethod(
                started,
                [this, news] {
                    if (m_stoppedBy && m_quietTold)
                        m_quietTold(news);
                },
                Qt::QueuedConnection);
        });
}

QObject *QtAudioInput::context() const
{
    return m_source.get();
}

bool QtAudioInput::deviceStillListed() const
{
    if (m_deviceId.isEmpty())
        return false;
    qsizetype named = 0;
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        named += device.id() == m_deviceId ? 1 : 0;
    return named > 0;
}

void QtAudioInput::report(const QString &reason)
{
    if (!m_stoppedBy)
        return;
    const auto stoppedBy = std::exchange(m_stoppedBy, nullptr);
    stoppedBy(reason);
}

QtAudioInput::~QtAudioInput() = default;

qint64 QtAudioInput::bytesFor(qint64 us) const
{
    const QAudioFormat format = m_source->format();
    if (format.bytesPerFrame() <= 0)
        return 0;
    return qint64(format.framesForDuration(us)) * format.bytesPerFrame();
}

void QtAudioInput::stop()
{
    stopReporting();
    m_source->stop();
}

int QtAudioInput::sampleRate() const
{
    return m_source->format().sampleRate();
}

int QtAudioInput::bytesPerFrame() const
{
    return m_source->format().bytesPerFrame();
}

char QtAudioInput::silentByte() const
{
    return m_source->format().sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0);
}

void QtAudioInput::heard(const char *data, qint64 bytes, qint64 sampledUntilUs)
{
    static const std::map<QAudioFormat::SampleFormat, ReceivedSound::Format> formats {
        { QAudioFormat::UInt8, ReceivedSound::Format::u8 }, { QAudioFormat::Int16, ReceivedSound::Format::s16 },
        { QAudioFormat::Int32, ReceivedSound::Format::s32 }, { QAudioFormat::Float, ReceivedSound::Format::f32 }
    };
    const qint64 fromUs = sampledUntilUs - m_source->format().durationForBytes(qint32(std::min<qint64>(bytes, INT32_MAX)));
    const auto format = formats.find(m_source->format().sampleFormat());
    if (format != formats.end())
        m_received->heard(data, size_t(bytes), format->second, fromUs, sampledUntilUs);
    else
        m_received->heardUnread(fromUs, sampledUntilUs);
}

void QtAudioInput::stopReporting()
{
    QObject::disconnect(m_reporting);
    m_stoppedBy = nullptr;
    m_quietTold = nullptr;
    m_watch.reset();
}
