#include "Platform/FfmpegScreenRecorder.h"

#include "Platform/MediaTestSupport.h"
#include "Support/PulseAudioServer.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <functional>
#include <iostream>
#include <thread>
#include <unistd.h>
#include <vector>

using tandrel::test::probeMovie;
using tandrel::test::PulseAudioServer;
using tandrel::test::stillTrueAfter;
using tandrel::test::waitUntil;

// The screen movie's sound keeps every sample a source hands over and puts
// it where it happened: a source that delivers in bursts (a pipe written a
// burst at a time, as a monitor of another machine's sound does) loses no
// beep and gains no silence between its bursts; sound after a server held
// still stands at its own moment. Judged on a real PulseAudio server by
// decoding the movie with ffmpeg.
namespace {

constexpr int rate = 48000;
constexpr int beepPeriodMs = 200;
constexpr int beepMs = 80;
// A sample at or over this is the beep (written at half scale; AAC keeps it well above).
constexpr int beepLevel = 4000;

int64_t nowUs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// A movie's first sound track, decoded by ffmpeg to mono 48 kHz samples.
std::vector<int16_t> decodedSound(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-v", "error", "-nostdin", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", "48000", "-f", "s16le", "-" });
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg could not decode " << path.toStdString() << ": "
                      << ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    const auto *samples = reinterpret_cast<const int16_t *>(pcm.constData());
    return std::vector<int16_t>(samples, samples + pcm.size() / qsizetype(sizeof(int16_t)));
}

// Where each sound begins (in samples), a sound being what follows 20 ms or more under `level`.
std::vector<int64_t> onsets(const std::vector<int16_t> &samples, int level)
{
    std::vector<int64_t> found;
    int64_t quietRun = rate;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) >= level) {
            if (quietRun >= rate / 50)
                found.push_back(int64_t(i));
            quietRun = 0;
        } else {
            ++quietRun;
        }
    }
    return found;
}

// Where the first stretch of 20 ms or more under `level` begins, from `from` on; -1 when none.
int64_t quietFrom(const std::vector<int16_t> &samples, int level, int64_t from)
{
    int64_t run = 0;
    for (int64_t i = std::max<int64_t>(0, from); i < int64_t(samples.size()); ++i) {
        run = std::abs(int(samples[size_t(i)])) < level ? run + 1 : 0;
        if (run >= rate / 50)
            return i - run + 1;
    }
    return -1;
}

// Writes beeps into a pipe source's FIFO a burst at a time: each burst holds
// the sound of the period before it, so every sample comes up to a period late.
class BurstWriter
{
public:
    BurstWriter(const QString &fifo, int burstMs)
        : m_burstMs(burstMs)
    {
        m_fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~BurstWriter()
    {
        stop();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }

    // Starts writing; the first sample stands for now.
    void start()
    {
        m_startUs = nowUs();
        m_thread = std::thread([this] { run(); });
    }
    void stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The wall-clock moment the first sample stands for.
    int64_t startUs() const { return m_startUs; }
    int64_t bursts() const { return m_bursts.load(); }
    // How late the latest-written burst was, at most.
    int64_t latestUs() const { return m_latestUs.load(); }

private:
    void run()
    {
        const int64_t burstSamples = int64_t(rate) * m_burstMs / 1000;
        std::vector<int16_t> burst(size_t(burstSamples) * 2);
        int64_t written = 0;
        auto next = std::chrono::system_clock::time_point(std::chrono::microseconds(m_startUs));
        while (m_running.load()) {
            next += std::chrono::milliseconds(m_burstMs);
            // clock: the source's own beat is the behaviour under test; each burst is written when its period has passed
            std::this_thread::sleep_until(next);
            const int64_t lateUs = nowUs() - std::chrono::duration_cast<std::chrono::microseconds>(next.time_since_epoch()).count();
            m_latestUs = std::max(m_latestUs.load(), lateUs);
            for (int64_t i = 0; i < burstSamples; ++i) {
                const int64_t at = written + i;
                const bool on = at % (rate * beepPeriodMs / 1000) < rate * beepMs / 1000;
                const auto value = on ? int16_t(16000 * std::sin(2 * M_PI * 1000.0 * double(at) / rate)) : int16_t(0);
                burst[size_t(i) * 2] = value;
                burst[size_t(i) * 2 + 1] = value;
            }
            const char *data = reinterpret_cast<const char *>(burst.data());
            size_t left = burst.size() * sizeof(int16_t);
            // The source reads the pipe as the server runs; a server held still holds the writer too.
            while (left > 0 && m_running.load()) {
                const ssize_t done = ::write(m_fd, data, left);
                if (done > 0) {
                    data += done;
                    left -= size_t(done);
                } else if (done < 0 && errno == EAGAIN) {
                    pollfd writable { m_fd, POLLOUT, 0 };
                    // clock: room in the pipe is the state; the bound only lets the loop see a stop
                    ::poll(&writable, 1, 100);
                } else {
                    return;
                }
            }
            written += burstSamples;
            ++m_bursts;
        }
    }

    int m_burstMs;
    int m_fd = -1;
    int64_t m_startUs = 0;
    std::atomic<bool> m_running { true };
    std::atomic<int64_t> m_bursts { 0 };
    std::atomic<int64_t> m_latestUs { 0 };
    std::thread m_thread;
};

class SoundKeepsItsPlaceX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (PulseAudioServer::startedInThisProcess() > 0)
            GTEST_SKIP() << "a sound server was already started in this process";
        ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    }
    void TearDown() override
    {
        // A test that failed while the server was held leaves it going on, so that it can end.
        audio.hold(false);
        audio.stop();
    }

    // Records the screen with the microphone while `during` runs (given
    // whether it still records), stops, and returns the movie's decoded
    // sound, checked to be as long as the pictures.
    std::vector<int16_t> recordMovie(
        const QString &folder, const std::function<void(const std::function<bool()> &)> &during)
    {
        FfmpegScreenRecorder recorder;
        zeroUs = nowUs();
        auto started = recorder.start(folder, ScreenCaptureSource::MicrophoneAudio::included, zeroUs);
        EXPECT_TRUE(waitUntil([&] { return started.isFinished(); }, 30000));
        during([&] { return recorder.isRecording(); });
        stopUs = nowUs();
        auto stopped = recorder.stop();
        EXPECT_TRUE(waitUntil([&] { return stopped.isFinished(); }, 60000));

        const QString movie = folder + QStringLiteral("/video/walkthrough.mov");
        const auto facts = probeMovie(movie);
        std::vector<int16_t> sound = decodedSound(movie);
        EXPECT_NEAR(double(sound.size()) / rate, facts.durationSeconds,
            1.0 / H264MovieWriter::framesPerSecond + 1024.0 / rate);
        return sound;
    }

    PulseAudioServer audio;
    QTemporaryDir dir;
    int64_t zeroUs = 0;
    int64_t stopUs = 0;
};

// A pipe source written a burst at a time: the server reads each burst when
// it is written, so its capture times say when it read, not when it sampled.
// Every beep between the first burst and the last before the stop is in the
// movie, a beep period after the one before it (further only after a burst
// written late), never before it was sampled and no later than a burst's
// period after (and the writer's lateness).
TEST_F(SoundKeepsItsPlaceX11Test, EveryBeepOfABurstySourceIsKept)
{
    for (const int burstMs : { 400, 1000 }) {
        SCOPED_TRACE("bursts of " + std::to_string(burstMs) + " ms");
        const QString fifo = dir.filePath(QStringLiteral("bursts-%1.fifo").arg(burstMs));
        const QString source = QStringLiteral("bursty%1").arg(burstMs);
        ASSERT_TRUE(audio.pactl({ "load-module", "module-pipe-source", "source_name=" + source, "file=" + fifo,
            "format=s16le", "rate=48000", "channels=2" }));
        ASSERT_TRUE(audio.pactl({ "set-default-source", source }));
        BurstWriter writer(fifo, burstMs);
        ASSERT_TRUE(writer.isOpen()) << "the pipe source's FIFO could not be opened";
        writer.start();
        const std::vector<int16_t> sound = recordMovie(dir.filePath(source), [&](const std::function<bool()> &running) {
            ASSERT_TRUE(waitUntil([&] { return writer.bursts() >= 2; }, 10000)) << "no burst was written";
            ASSERT_TRUE(stillTrueAfter(6000, running)) << "the recording stopped";
        });
        writer.stop();

        const std::vector<int64_t> found = onsets(sound, beepLevel);
        // The beeps sampled from a second after the movie's start to a burst before its stop.
        const int64_t periodUs = beepPeriodMs * 1000;
        const int64_t firstBeep = (zeroUs + 1000000 - writer.startUs() + periodUs - 1) / periodUs;
        const int64_t lastBeep = (stopUs - int64_t(burstMs) * 1000 - 200000 - writer.startUs()) / periodUs;
        ASSERT_GT(lastBeep, firstBeep + 10);
        // Each beep where the movie holds it: the first at or after its moment, the rest a beep period apart.
        auto placedUs = [&](int64_t at) { return zeroUs + at * 1000000 / rate; };
        size_t first = 0;
        const int64_t firstSampledUs = writer.startUs() + firstBeep * periodUs;
        while (first < found.size() && placedUs(found[first]) < firstSampledUs - 50000)
            ++first;
        ASSERT_LT(first, found.size()) << "no beep in the movie after the first burst";
        std::cout << "    bursts of " << burstMs << " ms: the first beep judged stands "
                  << (placedUs(found[first]) - firstSampledUs) / 1000 << " ms after it was sampled\n";
        EXPECT_GE(placedUs(found[first]), firstSampledUs - 50000) << "the sound leads its source";
        EXPECT_LE(placedUs(found[first]), firstSampledUs + int64_t(burstMs) * 1000 + 100000 + writer.latestUs())
            << "the sound lags its source by more than a burst";
        // A beep closer to the one before lost sound; one further away has
        // silence before it, which only a burst written late may bring.
        const int64_t lateUs = writer.latestUs() > 50000 ? writer.latestUs() + 100000 : 0;
        int misplaced = 0;
        for (int64_t beep = firstBeep + 1; beep <= lastBeep; ++beep) {
            const size_t index = first + size_t(beep - firstBeep);
            const int64_t apartUs
                = index < found.size() ? (found[index] - found[index - 1]) * 1000000 / rate - periodUs : 0;
            if (index >= found.size() || apartUs < -10000 || apartUs > 10000 + lateUs) {
                ++misplaced;
                if (misplaced <= 5)
                    ADD_FAILURE() << "beep " << beep - firstBeep << " of " << lastBeep - firstBeep
                                  << (index >= found.size()
                                             ? std::string(" is missing")
                                             : " stands " + std::to_string(apartUs / 1000)
                                                 + " ms from its place after the one before");
            }
        }
        std::cout << "    each beep's place against its sampling (ms):";
        for (int64_t beep = firstBeep; beep <= lastBeep && first + size_t(beep - firstBeep) < found.size(); ++beep)
            std::cout << ' '
                      << (placedUs(found[first + size_t(beep - firstBeep)]) - writer.startUs() - beep * periodUs) / 1000;
        std::cout << "\n";
        EXPECT_EQ(misplaced, 0) << "beeps lost or moved out of " << lastBeep - firstBeep + 1
                                << "; the bursts were written up to " << writer.latestUs() / 1000 << " ms late";
        ASSERT_TRUE(audio.pactl({ "set-default-source", "test_mic" }));
        ASSERT_TRUE(audio.pactl({ "unload-module", "module-pipe-source" }));
        if (HasFatalFailure())
            return;
    }
}

// A server held still for three seconds (a starved scheduler) hands on what
// it held back when it goes on; the sound after it stands at its own moment:
// the tone muted and let sound again after the wake shows in the movie where
// it happened, within 0.2 s.
TEST_F(SoundKeepsItsPlaceX11Test, SoundAfterAServerHeldStillStandsAtItsPlace)
{
    ASSERT_TRUE(audio.startTone()) << audio.error().toStdString();
    QString tone;
    ASSERT_TRUE(waitUntil(
        [&] {
            QString inputs;
            audio.pactl({ "list", "short", "sink-inputs" }, &inputs);
            tone = inputs.section(QLatin1Char('\t'), 0, 0).trimmed();
            return !tone.isEmpty();
        },
        10000))
        << "the tone plays into no sink input";
    // When the tone went quiet and when it came back (the middle of the pactl call that did it).
    int64_t mutedUs = 0;
    int64_t backUs = 0;
    int64_t heldUs = 0;
    int64_t goneOnUs = 0;
    auto setMute = [&](bool muted) {
        const int64_t before = nowUs();
        EXPECT_TRUE(audio.pactl({ "set-sink-input-mute", tone, muted ? "1" : "0" }));
        return (before + nowUs()) / 2;
    };
    const std::vector<int16_t> sound = recordMovie(dir.filePath(QStringLiteral("held")), [&](const std::function<bool()> &running) {
        ASSERT_TRUE(stillTrueAfter(1500, running)) << "the recording stopped";
        heldUs = nowUs();
        ASSERT_TRUE(audio.hold(true));
        // clock: the server is held still for three seconds; nothing can be waited for meanwhile
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        ASSERT_TRUE(audio.hold(false));
        goneOnUs = nowUs();
        ASSERT_TRUE(stillTrueAfter(1000, running)) << "the recording stopped";
        mutedUs = setMute(true);
        ASSERT_TRUE(stillTrueAfter(700, running)) << "the recording stopped";
        backUs = setMute(false);
        ASSERT_TRUE(stillTrueAfter(1000, running)) << "the recording stopped";
    });
    ASSERT_NE(backUs, 0);
    auto placedUs = [&](int64_t at) { return zeroUs + at * 1000000 / rate; };
    // The movie's sound a tenth of a second a character from before the hold
    // on ('#' the tone, '.' silence), where the hold began and ended, the
    // tone was muted and let sound again (H, G, M, B).
    std::string map;
    for (int64_t us = heldUs - 500000; us < stopUs; us += 100000) {
        const int64_t from = (us - zeroUs) * rate / 1000000;
        int peak = 0;
        for (int64_t i = std::max<int64_t>(0, from); i < std::min<int64_t>(int64_t(sound.size()), from + rate / 10); ++i)
            peak = std::max(peak, std::abs(int(sound[size_t(i)])));
        char mark = peak >= 1000 ? '#' : '.';
        for (const auto &[atUs, letter] : { std::pair { heldUs, 'H' }, { goneOnUs, 'G' }, { mutedUs, 'M' }, { backUs, 'B' } })
            if (atUs >= us && atUs < us + 100000)
                mark = letter;
        map += mark;
    }
    std::cout << "    " << map << "\n";
    // The tone goes on after the hold, up to the muting.
    int afterHold = 0;
    for (int64_t i = (goneOnUs + 300000 - zeroUs) * rate / 1000000;
         i < std::min<int64_t>(int64_t(sound.size()), (mutedUs - 300000 - zeroUs) * rate / 1000000); ++i)
        afterHold = std::max(afterHold, std::abs(int(sound[size_t(std::max<int64_t>(0, i))])));
    EXPECT_GE(afterHold, 1000) << "no sound after the hold";
    // What the server handed on after the hold may end in silence of its own
    // (the tone's player starved meanwhile): the muting is looked for from
    // 0.3 s before it on, where sound after the hold stands when in place.
    const int64_t mutedAt = quietFrom(sound, 1000, (mutedUs - 300000 - zeroUs) * rate / 1000000);
    ASSERT_GE(mutedAt, 0) << "the movie holds no silence where the tone was muted";
    const std::vector<int64_t> found = onsets(sound, 1000);
    const auto back = std::find_if(found.begin(), found.end(), [&](int64_t at) { return at > mutedAt; });
    ASSERT_NE(back, found.end()) << "the tone does not come back in the movie";
    std::cout << "    muted " << (placedUs(mutedAt) - mutedUs) / 1000 << " ms, back "
              << (placedUs(*back) - backUs) / 1000 << " ms from where it happened\n";
    EXPECT_NEAR(double(placedUs(mutedAt)), double(mutedUs), 200000.0) << "the sound after the hold is out of place";
    EXPECT_NEAR(double(placedUs(*back)), double(backUs), 200000.0) << "the sound after the hold is out of place";
}

} // namespace
