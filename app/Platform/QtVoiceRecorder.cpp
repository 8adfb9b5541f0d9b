#include "Platform/QtVoiceRecorder.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Platform/AudioFileWriter.h"
#include "Platform/AudioInput.h"
#include "Platform/MediaModule.h"
#include "Platform/MediaModuleLoader.h"
#include "Platform/PocketSphinxTranscriber.h"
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
    if (!data.isEmpty() && m_source)
        m_source->heard(data.constData(), data.size());
    if (!data.isEmpty() && !m_writer->write(data.constData(), data.size()))
        TandrelLog::line(QStringLiteral("voice tap write error: ") + m_writer->errorString());
}

void QtVoiceRecorder::closeFile(qint64 soundEndUs)
{
    // Whatever the input still buffers belongs to the recording, up to the end.
    QByteArray data = m_input ? m_input->readAll() : QByteArray();
    const qint64 lateUs = soundEndUs > 0 ? QDateTime::currentMSecsSinceEpoch() * 1000 - soundEndUs : 0;
    if (lateUs > 0) {
        // The buffered sound runs up to now: its last moments came after the end.
        data.chop(std::min<qint64>(data.size(), m_source->bytesFor(lateUs)));
    }
    if (!data.isEmpty() && !m_writer->write(data.constData(), data.size()))
        TandrelLog::line(QStringLiteral("voice tap write error: ") + m_writer->errorString());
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
