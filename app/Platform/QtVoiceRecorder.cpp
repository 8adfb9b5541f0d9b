#include "Platform/QtVoiceRecorder.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Platform/AudioFileWriter.h"
#include "Platform/AudioInput.h"
#include "Platform/MediaModule.h"
#include "Platform/MediaModuleLoader.h"
#include "Platform/PocketSphinxTranscriber.h"
#include "Platform/SoundBufferPlacement.h"
#include "Platform/TranscriptSidecar.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QIODevice>
#include <QPointer>

#include <algorithm>

namespace {

const QString kDomain = QStringLiteral("Tandrel.Voice");
// Qt hands sound over in periods of a few tens of milliseconds: a gap longer
// than this is time the source delivered nothing.
constexpr qint64 timingJitterUs = 60000;
// A gap this long is said in the log.
constexpr qint64 longGapUs = 1000000;

qint64 wallClockUs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

} // namespace

QtVoiceRecorder::QtVoiceRecorder(std::shared_ptr<SpeechTranscriber> transcriber, QObject *parent)
    : MicrophoneInput(parent)
    , m_transcriber(std::move(transcriber))
{
    if (!m_transcriber)
        m_transcriber = std::make_shared<PocketSphinxTranscriber>();
}

QtVoiceRecorder::~QtVoiceRecorder()
{
    if (isRecording())
        endCapture();
}

QString QtVoiceRecorder::nextNoteName(const QString &folder)
{
    const QStringList entries
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int number = 1;
    for (const QString &entry : entries) {
        if (entry.endsWith(QStringLiteral(".caf")))
            ++number;
    }
    // A note deleted from the middle of the sequence would make the count land
    // on an existing note: move past it rather than overwrite it.
    QString name = QString::asprintf("note-%03d.caf", number);
    while (QFileInfo::exists(QDir(folder).filePath(name)))
        name = QString::asprintf("note-%03d.caf", ++number);
    return name;
}

QString QtVoiceRecorder::start(
    const QString &folder, const QString &folderName, const std::optional<QString> &fileName)
{
    // The file's first sample stands here, where the record times the recording from.
    const qint64 askedUs = wallClockUs();
    if (isRecording())
        throw DomainError(kDomain, kAlreadyRecording, QStringLiteral("Already recording"));
    // Before anything on disk changes: a recording that cannot be written
    // must not have removed the note it was to replace.
    std::unique_ptr<AudioFileWriter> writer = MediaModuleLoader::require().makeCafWriter();

    const QString target = QDir(folder).filePath(folderName);
    RecordFile::makeFolder(target);

    QString path;
    if (fileName) {
        path = QDir(target).filePath(*fileName);
        QFile::remove(path);
        QFile::remove(TranscriptSidecar::pathFor(path));
    } else {
        path = QDir(target).filePath(nextNoteName(target));
    }

    // The sound server's side runs in the media library.
    // Told in the input's own signal, or the input watch's: the input is
    // ended on the next turn, and only if it is still this recording's.
    const quint64 recording = ++m_recordingNumber;
    QPointer<QtVoiceRecorder> self(this);
    const qint64 streamAskedUs = wallClockUs();
    std::unique_ptr<AudioInput> source = MediaModuleLoader::require().startAudioInput(
        *writer, path, [self, recording](const QString &reason) {
            const qint64 atUs = QDateTime::currentMSecsSinceEpoch() * 1000;
            TandrelLog::line(QStringLiteral("voice input stopped: ") + reason);
            QMetaObject::invokeMethod(
                self.data(),
                [self, recording, reason, atUs] {
                    if (self)
                        self->inputLost(recording, reason, atUs);
                },
                Qt::QueuedConnection);
        });
    source->tellQuiet([self, recording](const SoundQuiet &news) {
        if (self && recording == self->m_recordingNumber)
            emit self->inputQuiet(int(news.kind), news.why, news.atUs);
    });
    QIODevice *input = source->stream();
    connect(input, &QIODevice::readyRead, this, &QtVoiceRecorder::writeAvailableAudio);

    m_track.reset();
    if (source->sampleRate() > 0 && source->bytesPerFrame() > 0) {
        m_track.emplace(source->sampleRate(), timingJitterUs);
        m_track->openAt(askedUs);
    }
    m_openedUs = askedUs;
    m_streamAskedUs = streamAskedUs;
    m_lastReadUs = streamAskedUs;
    m_heardSound = false;
    m_partialBytes = 0;
    m_source = std::move(source);
    m_input = input;
    m_writer = std::move(writer);
    m_currentPath = path;
    emit isRecordingChanged();
    return path;
}

void QtVoiceRecorder::writeAvailableAudio()
{
    if (!m_input || !m_writer)
        return;
    const QByteArray data = m_input->readAll();
    if (!data.isEmpty())
        writePlaced(data, wallClockUs());
}

void QtVoiceRecorder::writePlaced(const QByteArray &data, qint64 arrivedUs)
{
    qint64 sampledUntilUs = arrivedUs;
    if (m_track) {
        const qint64 frameBytes = m_source->bytesPerFrame();
        const qint64 frames = (m_partialBytes + data.size()) / frameBytes;
        const qint64 lengthUs = m_track->durationUs(frames);
        // The first sound no earlier than its stream was asked for; the rest
        // by sample count, resynced to the clock as the movie's sound is.
        static const SoundBufferPlacement placement(timingJitterUs);
        qint64 startUs = m_heardSound
            ? placement.startOf({ std::min(m_lastReadUs, arrivedUs), arrivedUs, lengthUs, std::nullopt },
                  m_track->endUs())
            : std::max(m_streamAskedUs, arrivedUs - lengthUs);
        // A track pulled back to the clock never puts its first sample
        // before the moment the file stands for.
        startUs = std::max(startUs, m_openedUs + m_track->durationUs(m_track->samplesWritten()));
        // Silence between the halves of a frame would shift every sample after it.
        if (m_partialBytes == 0)
            writeSilence(m_track->silenceBefore(startUs, arrivedUs));
        m_track->wrote(frames);
        m_partialBytes = (m_partialBytes + data.size()) % frameBytes;
        sampledUntilUs = m_track->endUs();
        m_heardSound = m_heardSound || frames > 0;
    }
    m_lastReadUs = arrivedUs;
    if (m_source)
        m_source->heard(data.constData(), data.size(), sampledUntilUs);
    if (!m_writer->write(data.constData(), data.size()))
        TandrelLog::line(QStringLiteral("voice tap write error: ") + m_writer->errorString());
}

void QtVoiceRecorder::writeSilence(qint64 frames)
{
    if (frames <= 0 || !m_track || m_partialBytes != 0)
        return;
    if (m_track->durationUs(frames) > longGapUs)
        TandrelLog::line(QStringLiteral("voice input: nothing came for %1 s from %2; silence keeps its place in the "
                                        "note")
                             .arg(double(m_track->durationUs(frames)) / 1e6, 0, 'f', 1)
                             .arg(QDateTime::fromMSecsSinceEpoch(m_track->endUs() / 1000).toString(
                                 QStringLiteral("HH:mm:ss"))));
    const qint64 frameBytes = m_source->bytesPerFrame();
    const QByteArray chunk(std::min<qint64>(frames, m_source->sampleRate()) * frameBytes, m_source->silentByte());
    while (frames > 0) {
        const qint64 now = std::min<qint64>(frames, chunk.size() / frameBytes);
        if (!m_writer->write(chunk.constData(), now * frameBytes)) {
            TandrelLog::line(QStringLiteral("voice tap write error: ") + m_writer->errorString());
            return;
        }
        m_track->wrote(now);
        frames -= now;
    }
}

void QtVoiceRecorder::closeFile(qint64 soundEndUs)
{
    // Whatever the input still buffers belongs to the recording, up to the end.
    QByteArray data = m_input ? m_input->readAll() : QByteArray();
    const qint64 lateUs = soundEndUs > 0 ? wallClockUs() - soundEndUs : 0;
    if (lateUs > 0) {
        // The buffered sound runs up to now: its last moments came after the end.
        data.chop(std::min<qint64>(data.size(), m_source->bytesFor(lateUs)));
    }
    const qint64 nowUs = wallClockUs();
    // What was kept of it ends at the end.
    if (!data.isEmpty())
        writePlaced(data, lateUs > 0 ? soundEndUs : nowUs);
    // Up to the end, even when the source sent nothing at the end.
    if (m_track)
        writeSilence(m_track->silenceUntil(soundEndUs > 0 ? soundEndUs : nowUs, nowUs));
    if (m_input)
        disconnect(m_input, nullptr, this, nullptr);
    m_source->stopReporting();
    m_input = nullptr;
    m_writer->close();
    m_writer.reset();
}

void QtVoiceRecorder::endInput(qint64 soundEndUs)
{
    if (!m_source)
        return;
    // The file is whole before the sound server is asked anything.
    closeFile(soundEndUs);
    m_source->stop();
    m_source.reset();
}

void QtVoiceRecorder::inputLost(quint64 recording, const QString &reason, qint64 atUs)
{
    if (recording != m_recordingNumber || !m_source)
        return;
    // The file keeps what came before the input ended; the recording stays
    // open until stop() transcribes it, as any note is finished.
    closeFile(atUs);
    if (soundServerNow() == SoundServerState::running) {
        m_source->stop();
        m_source.reset();
    } else {
        // Stopping an input whose server is gone waits on that server: it is
        // left to the process's end, as at the X server's loss.
        static_cast<void>(m_source.release());
    }
    emit inputEnded(reason, atUs);
}

void QtVoiceRecorder::closeFileAtEnd(qint64 atUs)
{
    if (m_source) {
        closeFile(atUs);
        // Neither stopped nor destroyed: the pulse input's teardown turns the
        // event loop, where Qt ends a process whose X server is gone.
        static_cast<void>(m_source.release());
    }
    m_currentPath.clear();
}

QString QtVoiceRecorder::endCapture()
{
    endInput(0);
    return std::exchange(m_currentPath, QString());
}

void QtVoiceRecorder::endSoundAt(qint64 atUs)
{
    endInput(atUs);
}

QFuture<std::optional<VoiceRecordingResult>> QtVoiceRecorder::stop()
{
    if (!isRecording() || m_currentPath.isEmpty())
        return QtFuture::makeReadyFuture(std::optional<VoiceRecordingResult>());
    const QString path = endCapture();
    emit isRecordingChanged();

    QFuture<TranscriptionResult> pass = m_transcriber->transcribe(path);
    auto *progress = new QFutureWatcher<TranscriptionResult>(this);
    connect(
        progress, &QFutureWatcherBase::progressValueChanged, this, &MicrophoneInput::transcriptionProgress);
    connect(progress, &QFutureWatcherBase::finished, progress, &QObject::deleteLater);
    progress->setFuture(pass);
    return pass.then(this, [this, path](const TranscriptionResult &result) {
        if (m_lastTranscript != result.transcript) {
            m_lastTranscript = result.transcript;
            emit lastTranscriptChanged();
        }
        if (m_lastTranscriptionStatus != result.status) {
            m_lastTranscriptionStatus = result.status;
            emit lastTranscriptionStatusChanged();
        }
        TranscriptSidecar::write(path, result);
        return std::optional<VoiceRecordingResult>(
            VoiceRecordingResult { path, result.transcript, result.status, result.segments });
    });
}

void QtVoiceRecorder::cancel()
{
    if (!isRecording())
        return;
    endCapture();
    emit isRecordingChanged();
}

bool QtVoiceRecorder::hasMicrophone()
{
    // Without the media library no input can be recorded either.
    MediaModule *media = MediaModuleLoader::module();
    return media && media->hasAudioInput();
}

SoundServerState QtVoiceRecorder::soundServerNow() const
{
    MediaModule *media = MediaModuleLoader::module();
    return media ? media->soundServerNow() : SoundServerState::running;
}

MicrophoneAuthorization QtVoiceRecorder::authorizationStatus() const
{
    return hasMicrophone() ? MicrophoneAuthorization::authorized : MicrophoneAuthorization::denied;
}

QFuture<bool> QtVoiceRecorder::requestMic()
{
    return QtFuture::makeReadyFuture(hasMicrophone());
}

QFuture<bool> QtVoiceRecorder::requestSpeech()
{
    return QtFuture::makeReadyFuture(PocketSphinxTranscriber::isModelInstalled());
}
