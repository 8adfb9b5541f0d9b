#include "Platform/ScreenRecordingRun.h"

#include "Core/FinishingYield.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Platform/ScreenFrameSlots.h"
#include "Platform/ScreenRecorderErrors.h"
#include "Platform/SoundStreamWatch.h"
#include "Platform/WalkthroughFrameExtractor.h"
#include "Platform/X11DisplayLayout.h"

#include <QDir>
#include <QFile>

extern "C" {
#include <libavutil/time.h>
}

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace {

// How long a read under way is given to end by itself after the stop; a
// source that sends anything sends within a fragment.
constexpr std::chrono::milliseconds soundReadWait { 1000 };
// How long a read is given to end once its stream was ended through the
// server; a server that answers ends it at once. Past it the server is
// frozen, and the stop goes on without the read.
constexpr std::chrono::milliseconds streamEndWait { 2000 };
// A live stream hands its sound over within this of its capture (the
// microphone track's own jitter); silence padded up to the stop past it is
// sound the server never delivered.
constexpr int64_t soundDueAtStopUs = 100000;

} // namespace

// What the sound's thread uses, held by that thread too: a thread the stop
// lets go keeps all of it alive until it ends, and tells nothing once let go.
struct SoundThreadShare
{
    std::unique_ptr<PulseMicrophoneCapture> mic;
    std::shared_ptr<H264MovieWriter> writer;
    std::shared_ptr<ReceivedSound> received;
    std::shared_ptr<std::atomic<int64_t>> endUs;
    std::shared_ptr<std::atomic<int64_t>> stopUs;
    std::atomic<bool> stop { false };
    std::atomic<int64_t> originUs { 0 };
    // Where the run's padding up to the stop began; 0 with none.
    std::atomic<int64_t> silentFromUs { 0 };
    std::promise<void> done;
    std::mutex tellLock;
    bool letGo = false; // guarded by tellLock
};

ScreenRecordingRun::ScreenRecordingRun(
    QByteArray displayName, QString folder, Microphone microphone, int64_t timeZeroUs)
    : m_displayName(std::move(displayName))
    , m_folder(std::move(folder))
    , m_microphone(microphone)
    , m_timeZeroUs(timeZeroUs)
{
}

QString ScreenRecordingRun::open()
{
    const std::optional<QRect> screen = X11DisplayLayout::primaryScreen(m_displayName);
    if (!screen || screen->isEmpty())
        throw ScreenRecorderErrors::noDisplay();
    m_area = *screen;
    m_size = RecordingSize::forDisplay(m_area.width(), m_area.height());

    const QString videoFolder = QDir(m_folder).filePath(QStringLiteral("video"));
    RecordFile::makeFolder(videoFolder);
    m_moviePath = QDir(videoFolder).filePath(QStringLiteral("walkthrough.mov"));
    QFile::remove(m_moviePath);

    m_grab = std::make_unique<X11ScreenGrab>(m_displayName, m_area, H264MovieWriter::framesPerSecond);
    m_grab->stopWhen(m_stopRequested);
    if (m_microphone == Microphone::included) {
        // A missing microphone should not cost the user the screen video.
        try {
            // The track records the source the microphone opens on, or nothing:
            // that is where the server first lists its stream (libpulse chose
            // it: PULSE_SOURCE, client.conf or the server's default). Watched
            // from before it opens, so that a move however soon is a move; a
            // move of it, or of what feeds that source, ends the sound there
            // rather than have the movie take another source's.
            const QByteArray streamName = PulseMicrophoneCapture::newStreamName();
            m_received = std::make_shared<ReceivedSound>();
            // Silence ends nothing: the track records on, and what it
            // receives says whether and until when it was silent.
            m_micWatch = std::make_unique<SoundStreamWatch>(
                SoundStreamWatch::Stream { streamName, false, {}, true },
                [this](const QString &why) { soundEnded(why, av_gettime()); }, m_received,
                [this](const SoundQuiet &news) {
                    if (m_stopRequested.load() || m_soundEndTold.load())
                        return;
                    TandrelLog::line(news.kind == SoundQuiet::Kind::soundAgain
                            ? QStringLiteral("the screen movie's sound came again")
                            : QStringLiteral("the screen movie's sound: %1").arg(news.why));
                    if (m_soundQuietTold)
                        m_soundQuietTold(news);
                });
            if (!m_micWatch->awaitSubscribed(2000))
                TandrelLog::line(QStringLiteral("the sound server was slow to answer: the movie's sound is followed "
                                                "from where it is first seen"));
            m_mic = std::make_unique<PulseMicrophoneCapture>(streamName);
        } catch (const TandrelError &error) {
            m_micWatch.reset();
            TandrelLog::line(QStringLiteral("screen recording goes on without the microphone: %1")
                                 .arg(error.description()));
            m_microphoneMissing = error.description();
        }
    }
    m_writer = std::make_shared<H264MovieWriter>(m_moviePath, m_size, m_grab->source(),
        m_mic ? H264MovieWriter::AudioTrack::aac : H264MovieWriter::AudioTrack::none);
    return m_moviePath;
}

void ScreenRecordingRun::requestStop()
{
    const int64_t now = av_gettime();
    // A sound end given before stays: it is the capture's stop.
    int64_t noEnd = 0;
    m_soundEndUs->compare_exchange_strong(noEnd, now);
    *m_stopUs = now;
    m_stopRequested = true;
}

void ScreenRecordingRun::endSoundAt(int64_t atUs)
{
    // An earlier end stays: the sound ended there, whatever comes after.
    int64_t end = m_soundEndUs->load();
    while ((end == 0 || atUs < end) && !m_soundEndUs->compare_exchange_weak(end, atUs)) {
    }
}

void ScreenRecordingRun::soundEnded(const QString &why, int64_t atUs)
{
    // After the stop the sound ends there anyway: nothing to tell.
    if (m_stopRequested.load() || m_soundEndTold.exchange(true))
        return;
    endSoundAt(atUs);
    TandrelLog::line(QStringLiteral("the screen movie's sound ended: %1").arg(why));
    if (m_soundEndedTold)
        m_soundEndedTold(why, atUs);
}

ScreenRecordingRun::Outcome ScreenRecordingRun::record()
{
    Outcome outcome;
    outcome.microphoneRecorded = m_mic != nullptr;
    // Each frame goes to the slot of the time it was taken, the clock the microphone
    // track and the capture's event times follow too: when grabbing and encoding fall
    // behind the frame rate, frames are lost instead of the movie running fast. The
    // movie counts from the capture's start, however long the recorder took to come
    // up, so that a document's timecode finds its moment in the movie.
    ScreenFrameSlots frameSlots(H264MovieWriter::framesPerSecond, m_timeZeroUs);
    const auto sound = std::make_shared<SoundThreadShare>();
    sound->originUs = frameSlots.originUs();
    std::atomic<int64_t> &originUs = sound->originUs;
    std::thread micThread;
    const std::future<void> micFinished = sound->done.get_future();
    if (m_mic) {
        sound->mic = std::move(m_mic);
        sound->writer = m_writer;
        sound->received = m_received;
        sound->endUs = m_soundEndUs;
        sound->stopUs = m_stopUs;
        micThread = std::thread([this, sound] {
            sound->silentFromUs = sound->mic->run(*sound->writer, *sound->received, sound->stop, sound->originUs, *sound->endUs, *sound->stopUs,
                [this, sound](const QString &why, int64_t atUs) {
                    const std::lock_guard lock(sound->tellLock);
                    if (!sound->letGo)
                        soundEnded(why, atUs);
                });
            sound->done.set_value();
        });
    } else if (!m_microphoneMissing.isEmpty()) {
        soundEnded(QStringLiteral("the microphone could not be opened: ") + m_microphoneMissing,
            m_timeZeroUs > 0 ? m_timeZeroUs : av_gettime());
    }

    Ffmpeg::Packet packet(av_packet_alloc());
    while (!m_stopRequested.load()) {
        const int status = m_grab->read(packet.get());
        // A read the stop interrupted is the stop.
        if (status == AVERROR_EXIT && m_stopRequested.load())
            break;
        if (status < 0) {
            outcome.streamError
                = QStringLiteral("The screen stream stopped: %1").arg(Ffmpeg::errorText(status));
            break;
        }
        // A read that was waiting when the stop came brings a picture from after it.
        const int64_t stopUs = m_stopUs->load();
        if (stopUs != 0 && packet->pts >= stopUs) {
            av_packet_unref(packet.get());
            break;
        }
        const std::optional<int64_t> slot = frameSlots.place(packet->pts);
        if (originUs.load() == 0)
            originUs = frameSlots.originUs();
        if (slot) {
            uint8_t *planes[4];
            int strides[4];
            m_grab->planes(packet.get(), planes, strides);
            m_writer->writeVideo(planes, strides, *slot);
        }
        av_packet_unref(packet.get());
    }
    m_grab.reset();
    // The last picture stays on screen until the stop, however long its encoding took.
    if (outcome.streamError.isEmpty()) {
        if (const std::optional<int64_t> last = frameSlots.closingSlot(m_stopUs->load()))
            m_writer->repeatVideo(*last);
    }
    // An end told before the stop is named already, with its own moment.
    const bool endedBeforeStop = m_soundEndTold.load();
    sound->stop = true;
    // A sound that ended early waits for the stop to pad its track to it.
    sound->stop.notify_all();
    if (micThread.joinable()) {
        // A source that hands its streams nothing (suspended) leaves the read
        // waiting on the server for ever. Ended there, the read hears it, and
        // the track is silence up to the stop, as it would have been anyway.
        const bool waitingAtStop = micFinished.wait_for(soundReadWait) != std::future_status::ready;
        if (waitingAtStop) {
            // Its end is the stop's, not news.
            m_soundEndTold = true;
            const bool ended = m_micWatch && m_micWatch->endStream();
            TandrelLog::line(ended
                    ? QStringLiteral("the screen movie's sound was still waiting for its source at the stop: its "
                                     "stream was ended, and the track is silence from its last sound to the stop")
                    : QStringLiteral("the screen movie's sound was still waiting for its source at the stop, and "
                                     "its stream is not listed to be ended"));
        }
        if (micFinished.wait_for(streamEndWait) == std::future_status::ready) {
            micThread.join();
            // The same decision as the late end's: a track padded with silence
            // from its last sound to the stop was cut there, however soon the
            // server answers after (at once, or once its stream was ended).
            const int64_t silentFromUs = sound->silentFromUs.load();
            const bool cutAtStop = silentFromUs != 0
                && (waitingAtStop || (!endedBeforeStop && m_stopUs->load() - silentFromUs > soundDueAtStopUs));
            if (cutAtStop) {
                outcome.soundCutFromUs = silentFromUs;
                outcome.soundCut = QStringLiteral("the sound server did not answer at the stop: the movie's sound "
                                                  "is silence for its last %1 s, from the last sound it handed over")
                                       .arg(double(std::max<int64_t>(0, m_stopUs->load() - outcome.soundCutFromUs)) / 1e6,
                                           0, 'f', 1);
            }
        } else {
            outcome.soundCut = letSoundThreadGo(*sound, outcome.soundCutFromUs);
            micThread.detach();
        }
    }
    m_micWatch.reset();
    outcome.framesLost = frameSlots.framesLost();
    outcome.framesLate = frameSlots.framesLate();
    outcome.maximumLagMs = frameSlots.maximumLagMs();
    outcome.firstPictureDelayMs = frameSlots.firstPictureDelayMs();
    outcome.framesBeforeFirstPicture = frameSlots.slotsBeforeFirstPicture();
    outcome.framesWritten = m_writer->videoFramesWritten();
    outcome.finishError = m_writer->finish();
    m_writer.reset();
    // An end that cannot wait (a lost X server) needs the movie closed, not
    // its stills: they are not made, rather than cut short by the end.
    if (!FinishingYield::requested())
        WalkthroughFrameExtractor::extractScreenshots(m_moviePath);
    return outcome;
}

QString ScreenRecordingRun::letSoundThreadGo(SoundThreadShare &sound, int64_t &silentFromUs)
{
    {
        const std::lock_guard lock(sound.tellLock);
        sound.letGo = true;
    }
    const int64_t originUs = sound.originUs.load();
    const int64_t endUs = m_soundEndUs->load();
    const int64_t untilSample = originUs != 0 && endUs > originUs
        ? av_rescale(endUs - originUs, H264MovieWriter::audioSampleRate, 1000000)
        : 0;
    const int64_t padded = m_writer->cutAudio(untilSample);
    // Padding of nothing cut nothing: the track reached the stop.
    if (originUs != 0 && padded > 0)
        silentFromUs = originUs + av_rescale(untilSample - padded, 1000000, H264MovieWriter::audioSampleRate);
    const QString cut = QStringLiteral("the sound server did not answer at the stop: the movie's sound is "
                                       "silence for its last %1 s, from the last sound it handed over")
                            .arg(double(padded) / H264MovieWriter::audioSampleRate, 0, 'f', 1);
    TandrelLog::line(QStringLiteral("the screen movie's sound: ") + cut);
    return cut;
}
