#include "Platform/FfmpegScreenRecorder.h"

#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Platform/MediaModule.h"
#include "Platform/MediaModuleLoader.h"
#include "Platform/ScreenRecorderErrors.h"

#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <thread>

// One recording's thread and the promises of the waits on it. A stop's
// time-out holds its own worker, so it can only ever end that worker's wait.
struct FfmpegScreenRecorder::Worker
{
    std::shared_ptr<ScreenRecording> run;
    std::thread thread;
    QPromise<QString> started;
    std::unique_ptr<QPromise<std::optional<QString>>> stopped;
    QFuture<std::optional<QString>> stoppedFuture;
    QString moviePath;
    // The sound's end told while the movie was still coming up: said once
    // its path is known, so that the record names the movie.
    std::optional<std::pair<QString, int64_t>> soundEndedEarly;
    std::vector<SoundQuiet> soundQuietEarly;
    bool finished = false;
    // Set on the recording's own thread once its movie is closed, for a wait
    // that cannot turn the event loop.
    std::mutex closedMutex;
    std::condition_variable closedChanged;
    bool closed = false;
    int64_t soundCutFromUs = 0; // the closed movie's, for that wait
};

FfmpegScreenRecorder::FfmpegScreenRecorder(QObject *parent)
    : FfmpegScreenRecorder(Options(), parent)
{
}

FfmpegScreenRecorder::FfmpegScreenRecorder(Options options, QObject *parent)
    : ScreenCaptureSource(parent)
    , m_options(std::move(options))
{
}

FfmpegScreenRecorder::~FfmpegScreenRecorder()
{
    for (const auto &worker : m_workers)
        worker->run->requestStop();
    for (const auto &worker : m_workers) {
        if (worker->thread.joinable())
            worker->thread.join();
    }
}

QFuture<QString> FfmpegScreenRecorder::start(
    const QString &folder, MicrophoneAudio microphone, qint64 timeZeroUs)
{
    if (m_isRecording || m_current) {
        return QtFuture::makeExceptionalFuture<QString>(
            std::make_exception_ptr(ScreenRecorderErrors::alreadyRunning()));
    }
    // A new capture never inherits the last one's cut.
    m_lastOutcome = {};
    MediaModule *media = MediaModuleLoader::module();
    if (!media) {
        return QtFuture::makeExceptionalFuture<QString>(
            std::make_exception_ptr(TandrelError(MediaModuleLoader::unavailableReason())));
    }
    auto worker = std::make_shared<Worker>();
    worker->run = media->makeScreenRecording(m_options.displayName, folder,
        microphone == MicrophoneAudio::included ? ScreenRecording::Microphone::included
                                                : ScreenRecording::Microphone::excluded,
        timeZeroUs);
    // Told on the recording's threads; heard here while the recording is still the current one.
    worker->run->tellSoundEnded([this, weak = std::weak_ptr<Worker>(worker)](const QString &why, int64_t atUs) {
        QMetaObject::invokeMethod(
            this,
            [this, weak, why, atUs] {
                const auto worker = weak.lock();
                if (!worker || worker != m_current)
                    return;
                if (worker->moviePath.isEmpty()) {
                    if (!worker->soundEndedEarly)
                        worker->soundEndedEarly = std::make_pair(why, atUs);
                    return;
                }
                emit soundEnded(why, atUs);
            },
            Qt::QueuedConnection);
    });
    worker->run->tellSoundQuiet([this, weak = std::weak_ptr<Worker>(worker)](const SoundQuiet &news) {
        QMetaObject::invokeMethod(
            this,
            [this, weak, news] {
                const auto worker = weak.lock();
                if (!worker || worker != m_current)
                    return;
                if (worker->moviePath.isEmpty())
                    worker->soundQuietEarly.push_back(news);
                else
                    emit soundQuiet(int(news.kind), news.why, news.atUs);
            },
            Qt::QueuedConnection);
    });
    worker->started.start();
    QFuture<QString> future = worker->started.future();
    m_current = worker;
    m_workers.push_back(worker);

    // Opening the display and the encoder takes a moment: do it on the worker too.
    worker->thread = std::thread([this, worker] {
        QString moviePath;
        try {
            moviePath = worker->run->open();
        } catch (...) {
            QMetaObject::invokeMethod(
                this, [this, worker, error = std::current_exception()] { failStart(worker, error); },
                Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            this, [this, worker, moviePath] { commitStart(worker, moviePath); }, Qt::QueuedConnection);
        const ScreenRecordingOutcome outcome = worker->run->record();
        {
            const std::lock_guard lock(worker->closedMutex);
            worker->closed = true;
            worker->soundCutFromUs = outcome.soundCutFromUs;
        }
        worker->closedChanged.notify_all();
        QMetaObject::invokeMethod(
            this, [this, worker, outcome] { finishWorker(worker, outcome); }, Qt::QueuedConnection);
    });
    return future;
}

void FfmpegScreenRecorder::commitStart(const std::shared_ptr<Worker> &worker, const QString &moviePath)
{
    worker->moviePath = moviePath;
    if (m_current == worker) {
        if (m_outputPath != moviePath) {
            m_outputPath = moviePath;
            emit outputPathChanged();
        }
        setLastError({});
        setRecording(true);
    }
    worker->started.addResult(moviePath);
    worker->started.finish();
    // After what waits on the start has heard it.
    if (!worker->soundQuietEarly.empty())
        QMetaObject::invokeMethod(
            this,
            [this, worker] {
                if (worker == m_current)
                    for (const SoundQuiet &news : std::exchange(worker->soundQuietEarly, {}))
                        emit soundQuiet(int(news.kind), news.why, news.atUs);
            },
            Qt::QueuedConnection);
    if (worker->soundEndedEarly)
        QMetaObject::invokeMethod(
            this,
            [this, worker] {
                if (worker == m_current)
                    emit soundEnded(worker->soundEndedEarly->first, worker->soundEndedEarly->second);
            },
            Qt::QueuedConnection);
}

void FfmpegScreenRecorder::failStart(const std::shared_ptr<Worker> &worker, std::exception_ptr error)
{
    if (m_current == worker)
        m_current.reset();
    worker->started.setException(error);
    worker->started.finish();
    reap(worker);
}

QFuture<std::optional<QString>> FfmpegScreenRecorder::stop()
{
    const std::optional<QString> current
        = m_outputPath.isEmpty() ? std::nullopt : std::optional<QString>(m_outputPath);
    if (!m_isRecording || !m_current)
        return QtFuture::makeReadyFuture(current);
    const std::shared_ptr<Worker> worker = m_current;
    if (worker->stopped)
        return worker->stoppedFuture;
    worker->stopped = std::make_unique<QPromise<std::optional<QString>>>();
    worker->stopped->start();
    worker->stoppedFuture = worker->stopped->future();
    worker->run->requestStop();
    QTimer::singleShot(m_options.stopTimeoutMs, this, [this, weak = std::weak_ptr<Worker>(worker)] {
        const auto worker = weak.lock();
        if (!worker || !worker->stopped || worker->finished)
            return;
        TandrelLog::line(
            QStringLiteral("screen recording did not finish in %1 ms; it finishes in the background")
                .arg(m_options.stopTimeoutMs));
        endStopWait(worker);
    });
    return worker->stoppedFuture;
}

void FfmpegScreenRecorder::endSoundAt(qint64 atUs)
{
    // A recording still coming up takes it too: its sound starts no later than the stop.
    if (m_current)
        m_current->run->endSoundAt(atUs);
}

bool FfmpegScreenRecorder::closeWithoutEventLoop(QDeadlineTimer deadline)
{
    const std::shared_ptr<Worker> worker = m_current;
    if (!worker)
        return true;
    worker->run->requestStop();
    std::unique_lock lock(worker->closedMutex);
    if (deadline.isForever())
        worker->closedChanged.wait(lock, [&worker] { return worker->closed; });
    else if (!worker->closedChanged.wait_for(lock,
                 std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())),
                 [&worker] { return worker->closed; }))
        return false;
    // The outcome's own way here needs the event loop: the cut is known now.
    m_lastOutcome.soundCutFromUs = worker->soundCutFromUs;
    return true;
}

std::optional<qint64> FfmpegScreenRecorder::soundCutAtStop() const
{
    if (m_lastOutcome.soundCutFromUs == 0)
        return std::nullopt;
    return m_lastOutcome.soundCutFromUs;
}

void FfmpegScreenRecorder::endStopWait(const std::shared_ptr<Worker> &worker)
{
    if (m_current == worker) {
        m_current.reset();
        setRecording(false);
    }
    if (worker->stopped) {
        worker->stopped->addResult(std::optional<QString>(worker->moviePath));
        worker->stopped->finish();
        worker->stopped.reset();
    }
}

void FfmpegScreenRecorder::finishWorker(
    const std::shared_ptr<Worker> &worker, const ScreenRecordingOutcome &outcome)
{
    worker->finished = true;
    m_lastOutcome = outcome;
    const bool current = m_current == worker;
    if (!outcome.finishError.isEmpty())
        TandrelLog::line(
            QStringLiteral("screen recording could not be finished: %1").arg(outcome.finishError));
    if (!outcome.streamError.isEmpty())
        TandrelLog::line(QStringLiteral("screen recording stopped on its own: %1").arg(outcome.streamError));
    if (!outcome.soundCut.isEmpty())
        TandrelLog::line(QStringLiteral("screen recording finished without its sound's last read: %1")
                             .arg(outcome.soundCut));
    if (outcome.framesBeforeFirstPicture > 0)
        TandrelLog::line(QStringLiteral("screen recording's first picture came %1 ms after the capture's "
                                        "start; the movie shows it from the start on")
                             .arg(outcome.firstPictureDelayMs));
    if (outcome.framesLost > outcome.framesBeforeFirstPicture)
        TandrelLog::line(QStringLiteral("screen recording fell behind the frame rate: %1 frames lost (the "
                                        "picture before held in their place), %2 written, longest lag %3 ms")
                             .arg(outcome.framesLost - outcome.framesBeforeFirstPicture)
                             .arg(outcome.framesWritten)
                             .arg(outcome.maximumLagMs));
    if (current) {
        // A stream that died is still a finished movie; the reason stays in lastError.
        const QString problem = !outcome.finishError.isEmpty() ? outcome.finishError : outcome.streamError;
        if (!problem.isEmpty())
            setLastError(problem);
    }
    endStopWait(worker);
    reap(worker);
}

void FfmpegScreenRecorder::reap(const std::shared_ptr<Worker> &worker)
{
    if (worker->thread.joinable())
        worker->thread.join();
    m_workers.erase(std::remove(m_workers.begin(), m_workers.end(), worker), m_workers.end());
}

void FfmpegScreenRecorder::setRecording(bool recording)
{
    if (m_isRecording == recording)
        return;
    m_isRecording = recording;
    emit isRecordingChanged();
}

void FfmpegScreenRecorder::setLastError(const QString &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}
