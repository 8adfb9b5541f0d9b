#include "Platform/FfmpegScreenRecorder.h"
#include "Platform/PocketSphinxTranscriber.h"
#include "Platform/QtVoiceRecorder.h"

#include "Platform/MediaTestSupport.h"
#include "Platform/SoundQuiet.h"
#include "Support/PulseAudioToneFixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

using tandrel::test::probeMovie;
using tandrel::test::PulseAudioServer;
using tandrel::test::stillTrueAfter;
using tandrel::test::waitUntil;

// Sound tracks keep wall-clock time: a source suspended, muted or turned
// down leaves silence in the file for as long as it lasted, never a gap that
// pulls later sound early, and the times told ("silent from", "heard again
// at") are where the file holds them. Drawn sequences of quietings on a real
// PulseAudio server, judged by decoding the files with ffmpeg.
namespace {

constexpr int blockMs = 50;
// A decoded 50 ms block at or under this is silence (AAC leaves a step or
// two of noise), at or over loud the tone.
constexpr int quietPeak = 8;
constexpr int loudPeak = 1000;

int64_t nowUs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// The peak of each 50 ms of a file's first sound track, decoded by ffmpeg.
std::vector<int> blockPeaks(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-v", "error", "-nostdin", "-i", path, "-map", "0:a:0", "-ac", "2", "-ar", "48000", "-f", "s16le", "-" });
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg could not decode " << path.toStdString() << ": "
                      << ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    const auto *samples = reinterpret_cast<const int16_t *>(pcm.constData());
    const qsizetype count = pcm.size() / qsizetype(sizeof(int16_t));
    const qsizetype perBlock = 48000 * 2 * blockMs / 1000;
    std::vector<int> peaks;
    for (qsizetype at = 0; at < count; at += perBlock) {
        int peak = 0;
        for (qsizetype i = at; i < std::min(count, at + perBlock); ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        peaks.push_back(peak);
    }
    return peaks;
}

// One way a person quietens the microphone, and how it is undone.
struct Quieting
{
    const char *name;
    QStringList on;
    QStringList off;
};

const Quieting kQuietings[] = {
    { "source suspended", { "suspend-source", "test_mic", "1" }, { "suspend-source", "test_mic", "0" } },
    { "sink suspended", { "suspend-sink", "test_sink", "1" }, { "suspend-sink", "test_sink", "0" } },
    { "source muted", { "set-source-mute", "test_mic", "1" }, { "set-source-mute", "test_mic", "0" } },
    // Cubic: 4% is -84 dB, a tone at -6 dBFS keeps a step of a 16-bit sample.
    { "source at 4%", { "set-source-volume", "test_mic", "4%" }, { "set-source-volume", "test_mic", "100%" } },
};

struct Done
{
    const Quieting *how;
    int64_t fromUs;
    int64_t toUs;
};

struct Told
{
    SoundQuiet::Kind kind;
    int64_t atUs;
};

// A seeded sequence of quietings, each held for a drawn time with sound between.
class Sequence
{
public:
    explicit Sequence(quint32 seed)
        : m_random(seed)
    {
        for (int i = 0; i < 3; ++i)
            m_steps.push_back({ &kQuietings[m_random.bounded(int(std::size(kQuietings)))],
                800 + int(m_random.bounded(2200)) });
    }

    // Plays it on `audio` while `running` holds; the moments each lasted.
    std::vector<Done> play(PulseAudioServer &audio, const std::function<bool()> &running)
    {
        std::vector<Done> done;
        for (const auto &[how, holdMs] : m_steps) {
            EXPECT_TRUE(stillTrueAfter(1500, running)) << "the recording stopped";
            EXPECT_TRUE(audio.pactl(how->on)) << how->name;
            const int64_t from = nowUs();
            EXPECT_TRUE(stillTrueAfter(holdMs, running)) << "the recording stopped";
            EXPECT_TRUE(audio.pactl(how->off)) << how->name;
            done.push_back({ how, from, nowUs() });
            std::cout << "    " << how->name << " for " << holdMs << " ms\n";
        }
        EXPECT_TRUE(stillTrueAfter(1500, running)) << "the recording stopped";
        return done;
    }

private:
    QRandomGenerator m_random;
    std::vector<std::pair<const Quieting *, int>> m_steps;
};

quint32 seedFor(quint32 fallback)
{
    const QByteArray asked = qgetenv("TANDREL_SOUND_SEED");
    return asked.isEmpty() ? fallback : asked.toUInt();
}

// Judges a decoded file against what was done and told, file time zero
// standing at `zeroUs` (wall clock).
void judge(const std::vector<int> &peaks, int64_t zeroUs, const std::vector<Done> &done, const std::vector<Told> &told)
{
    auto block = [&](int64_t us) { return int((us - zeroUs) / (blockMs * 1000)); };
    if (qEnvironmentVariableIsSet("TANDREL_SOUND_DEBUG")) {
        for (const Done &d : done)
            std::cout << d.how->name << " " << block(d.fromUs) << ".." << block(d.toUs) << "\n";
        for (const Told &t : told)
            std::cout << "told " << int(t.kind) << " at " << block(t.atUs) << "\n";
        for (size_t b = 0; b < peaks.size(); ++b)
            std::cout << b << ":" << peaks[b] << (b % 10 == 9 ? "\n" : " ");
        std::cout << "\n";
    }
    auto peakAt = [&](int index) { return index >= 0 && index < int(peaks.size()) ? peaks[size_t(index)] : -1; };
    for (size_t i = 0; i < done.size(); ++i) {
        const Done &quiet = done[i];
        SCOPED_TRACE(std::string(quiet.how->name) + " #" + std::to_string(i));
        // Silence where it was quiet, for as long as it was.
        for (int b = block(quiet.fromUs + 250000); b < block(quiet.toUs - 100000); ++b)
            EXPECT_LE(peakAt(b), quietPeak) << "sound in the file at " << b * blockMs << " ms, while quiet";
        // The tone where it sounded again, up to the next quieting.
        const int64_t soundEnd = i + 1 < done.size() ? done[i + 1].fromUs : quiet.toUs + 1400000;
        for (int b = block(quiet.toUs + 700000); b < block(soundEnd - 100000); ++b)
            EXPECT_GE(peakAt(b), loudPeak) << "no sound in the file at " << b * blockMs << " ms";
        // Where the file's silence begins and ends.
        int silentFrom = block(quiet.fromUs + 250000);
        while (silentFrom > 0 && peakAt(silentFrom - 1) <= quietPeak)
            --silentFrom;
        int soundAgain = block(quiet.fromUs + 250000);
        while (soundAgain < int(peaks.size()) && peakAt(soundAgain) < loudPeak)
            ++soundAgain;
        // What was told of this quieting, judged against the file.
        const int64_t toldFrom = quiet.fromUs - 300000;
        const int64_t toldTo = i + 1 < done.size() ? done[i + 1].fromUs - 300000 : INT64_MAX;
        bool silentTold = false;
        for (const Told &news : told) {
            if (news.atUs < toldFrom || news.atUs >= toldTo)
                continue;
            const int at = block(news.atUs);
            if (news.kind == SoundQuiet::Kind::silent) {
                silentTold = true;
                EXPECT_NEAR(at, silentFrom, 3) << "told silent from " << at * blockMs << " ms; the file is silent from "
                                               << silentFrom * blockMs << " ms";
            } else if (news.kind == SoundQuiet::Kind::soundAgain) {
                EXPECT_NEAR(at, soundAgain, 3) << "told heard again at " << at * blockMs
                                               << " ms; the file holds sound again from " << soundAgain * blockMs
                                               << " ms";
            }
        }
        // Long enough to be told: the setting explains a silence received.
        if (quiet.toUs - quiet.fromUs >= 2600000) {
            EXPECT_TRUE(silentTold) << "a silence of " << (quiet.toUs - quiet.fromUs) / 1000 << " ms was not told";
        }
    }
}

class SoundKeepsWallClockX11Test : public tandrel::test::PulseAudioToneFixture
{
protected:
    void TearDown() override
    {
        // A test that failed while the server was held leaves it going on, so that it can end.
        audio.hold(false);
        PulseAudioToneFixture::TearDown();
    }

    // Records the screen with the microphone while `during` runs (given
    // whether it still records), stops, and returns the movie's 50 ms peaks,
    // checked to be as long as the pictures (within a frame and an AAC packet).
    std::vector<int> recordMovie(const std::function<void(const std::function<bool()> &)> &during)
    {
        FfmpegScreenRecorder recorder;
        QObject::connect(&recorder, &ScreenCaptureSource::soundQuiet, &recorder,
            [&](int kind, const QString &, qint64 at) { told.push_back({ SoundQuiet::Kind(kind), at }); });
        zeroUs = nowUs();
        auto started = recorder.start(dir.path(), ScreenCaptureSource::MicrophoneAudio::included, zeroUs);
        EXPECT_TRUE(waitUntil([&] { return started.isFinished(); }, 30000));
        during([&] { return recorder.isRecording(); });
        auto stopped = recorder.stop();
        EXPECT_TRUE(waitUntil([&] { return stopped.isFinished(); }, 60000));

        const QString movie = dir.filePath(QStringLiteral("video/walkthrough.mov"));
        const auto facts = probeMovie(movie);
        std::vector<int> peaks = blockPeaks(movie);
        EXPECT_NEAR(double(peaks.size()) * blockMs / 1000, facts.durationSeconds,
            1.0 / H264MovieWriter::framesPerSecond + 1024.0 / 48000 + blockMs / 1000.0);
        return peaks;
    }

    QTemporaryDir dir;
    std::vector<Told> told;
    int64_t zeroUs = 0;
};

TEST_F(SoundKeepsWallClockX11Test, TheMovieHoldsEachQuietingAtItsTime)
{
    const quint32 seed = seedFor(7);
    std::cout << "    seed " << seed << "\n";
    std::vector<Done> done;
    const std::vector<int> peaks
        = recordMovie([&](const std::function<bool()> &running) { done = Sequence(seed).play(audio, running); });
    judge(peaks, zeroUs, done, told);
}

// A server held still (a starved scheduler) hands on what it held back when
// it goes on: that sound was captured before, and goes on from the sound
// before it, never after silence, so the track keeps to the pictures.
TEST_F(SoundKeepsWallClockX11Test, TheMovieKeepsTimeThroughAServerHeldStill)
{
    const quint32 seed = seedFor(5);
    std::cout << "    seed " << seed << "\n";
    QRandomGenerator random(seed);
    const std::vector<int> peaks = recordMovie([&](const std::function<bool()> &running) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(stillTrueAfter(1200, running)) << "the recording stopped";
            // Under the jitter, and well past it.
            const int heldMs = i == 1 ? 70 + int(random.bounded(40)) : 800 + int(random.bounded(1200));
            ASSERT_TRUE(audio.hold(true));
            // clock: the server is held still for a drawn time; nothing can be waited for meanwhile
            QThread::msleep(heldMs);
            ASSERT_TRUE(audio.hold(false));
            std::cout << "    held " << heldMs << " ms\n";
        }
        ASSERT_TRUE(stillTrueAfter(1500, running)) << "the recording stopped";
    });
    // The tone from its first sound to the stop: what the server held back fills the time it was held.
    size_t first = 0;
    while (first < peaks.size() && peaks[first] < loudPeak)
        ++first;
    int silentBlocks = 0;
    for (size_t b = first; b + 1 < peaks.size(); ++b)
        silentBlocks += peaks[b] < loudPeak;
    EXPECT_LE(silentBlocks, 4) << "the track holds silence the server never had";
    EXPECT_TRUE(std::none_of(told.begin(), told.end(), [](const Told &t) { return t.kind == SoundQuiet::Kind::silent; }))
        << "a server held still was told as silence";
}

// A source suspended while it hears a sound keeps the last buffer it had
// sampled and hands it on when it wakes: that sound was sampled before the
// suspension and goes there, never at the wake. Drawn suspensions (the sink
// whose monitor the microphone hears), the tone muted while suspended and let
// sound again a drawn while after the wake:
// from the suspension to the tone's return the file holds silence, and no
// "heard again" is told before the tone comes back.
TEST_F(SoundKeepsWallClockX11Test, TheSoundBeforeASuspensionStaysBeforeIt)
{
    const quint32 seed = seedFor(13);
    std::cout << "    seed " << seed << "\n";
    QRandomGenerator random(seed);
    // The tone's stream, once the server lists it.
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
    // The sink's own monitor: a filter source (the test microphone) keeps
    // more behind the buffer and hands it on later, in the beat of new sound.
    ASSERT_TRUE(audio.pactl({ "set-default-source", "test_sink.monitor" }));
    struct Episode
    {
        int64_t suspendedUs;
        int64_t resumedUs;
        int64_t toneBackUs;
    };
    std::vector<Episode> episodes;
    const std::vector<int> peaks = recordMovie([&](const std::function<bool()> &running) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(stillTrueAfter(1200, running)) << "the recording stopped";
            Episode episode {};
            ASSERT_TRUE(audio.pactl({ "suspend-sink", "test_sink", "1" }));
            episode.suspendedUs = nowUs();
            ASSERT_TRUE(stillTrueAfter(150, running)) << "the recording stopped";
            ASSERT_TRUE(audio.pactl({ "set-sink-input-mute", tone, "1" }));
            ASSERT_TRUE(stillTrueAfter(150 + int(random.bounded(2000)), running)) << "the recording stopped";
            ASSERT_TRUE(audio.pactl({ "suspend-sink", "test_sink", "0" }));
            episode.resumedUs = nowUs();
            ASSERT_TRUE(stillTrueAfter(700 + int(random.bounded(400)), running)) << "the recording stopped";
            ASSERT_TRUE(audio.pactl({ "set-sink-input-mute", tone, "0" }));
            episode.toneBackUs = nowUs();
            episodes.push_back(episode);
        }
        ASSERT_TRUE(stillTrueAfter(1200, running)) << "the recording stopped";
    });
    auto block = [&](int64_t us) { return int((us - zeroUs) / (blockMs * 1000)); };
    for (size_t i = 0; i < episodes.size(); ++i) {
        const Episode &episode = episodes[i];
        SCOPED_TRACE("suspension #" + std::to_string(i) + " of "
            + std::to_string((episode.resumedUs - episode.suspendedUs) / 1000) + " ms");
        for (int b = block(episode.suspendedUs + 250000); b < block(episode.toneBackUs - 100000); ++b)
            EXPECT_LE(b < int(peaks.size()) ? peaks[size_t(b)] : -1, quietPeak)
                << "sound at " << b * blockMs << " ms; resumed at " << block(episode.resumedUs) * blockMs << " ms";
        for (const Told &news : told)
            EXPECT_FALSE(news.kind == SoundQuiet::Kind::soundAgain && news.atUs >= episode.suspendedUs + 250000
                && news.atUs < episode.toneBackUs - 100000)
                << "heard again at " << block(news.atUs) * blockMs << " ms, before the tone came back";
    }
}

TEST_F(SoundKeepsWallClockX11Test, TheNarrationHoldsEachQuietingAtItsTime)
{
    if (!PocketSphinxTranscriber::isModelInstalled())
        FAIL() << "pocketsphinx-en-us is not installed (scripts/install-deps.sh installs it)";
    const quint32 seed = seedFor(11);
    std::cout << "    seed " << seed << "\n";
    QtVoiceRecorder recorder(std::make_shared<PocketSphinxTranscriber>());
    QObject::connect(&recorder, &MicrophoneInput::inputQuiet, &recorder,
        [&](int kind, const QString &, qint64 at) { told.push_back({ SoundQuiet::Kind(kind), at }); });
    // The file's time zero: the moment its recording was asked for.
    const int64_t zeroUs = nowUs();
    const QString path = recorder.start(dir.path(), QStringLiteral("voice"), std::nullopt);
    const qint64 header = QFileInfo(path).size();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() > header; }, 30000)) << "no sound came";
    const std::vector<Done> done = Sequence(seed).play(audio, [&] { return recorder.isRecording(); });
    const int64_t stopUs = nowUs();
    recorder.cancel();

    const std::vector<int> peaks = blockPeaks(path);
    // As long as the recording ran, from the start asked to the stop.
    EXPECT_NEAR(double(peaks.size()) * blockMs * 1000, double(stopUs - zeroUs), 150000.0);
    judge(peaks, zeroUs, done, told);
}

} // namespace
