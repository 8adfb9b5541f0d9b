#include "Platform/FfmpegScreenRecorder.h"

#include "Platform/MediaTestSupport.h"
#include "Platform/SoundQuiet.h"
#include "Support/PulseAudioServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using tandrel::test::audioLoudness;
using tandrel::test::probeMovie;
using tandrel::test::PulseAudioServer;
using tandrel::test::stillTrueAfter;
using tandrel::test::waitUntil;

// The screen movie's sound records the microphone it opened, or nothing: when
// the sound server moves its recording to another source (the source went,
// the default changed, a person moved it), fails, or goes, the recorder says
// so at once with the moment, the movie goes on, and its sound track keeps
// nothing after that moment but silence up to the stop, as long as the pictures.
namespace {

// Seconds of the movie's sound track, from its packets.
double soundSeconds(const QString &path)
{
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return 0;
    Ffmpeg::Input input(context);
    avformat_find_stream_info(context, nullptr);
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return 0;
    int64_t last = 0;
    Ffmpeg::Packet packet(av_packet_alloc());
    while (av_read_frame(context, packet.get()) >= 0) {
        if (packet->stream_index == index)
            last = std::max<int64_t>(last, packet->pts + packet->duration);
        av_packet_unref(packet.get());
    }
    return last * av_q2d(context->streams[index]->time_base);
}

QString movieStreamPrefix()
{
    return QStringLiteral("Tandrel movie sound %1.").arg(QCoreApplication::applicationPid());
}

struct SoundFault
{
    const char *name;
    // Done to the server while the movie's stream records from test_mic.
    std::function<bool(PulseAudioServer &, int stream)> apply;
};

void PrintTo(const SoundFault &fault, std::ostream *out)
{
    *out << fault.name;
}

bool loadSecondMicrophone(PulseAudioServer &audio)
{
    return audio.pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
        QStringLiteral("master=test_sink.monitor"), QStringLiteral("source_name=other_mic") });
}

QString remapModule(PulseAudioServer &audio)
{
    QString modules;
    audio.pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules") }, &modules);
    for (const QString &line : modules.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("source_name=test_mic")))
            return line.section(QLatin1Char('\t'), 0, 0);
    return {};
}

const SoundFault kSoundFaults[] = {
    { "SourceUnloaded",
        [](PulseAudioServer &audio, int) {
            const QString module = remapModule(audio);
            return !module.isEmpty() && audio.pactl({ QStringLiteral("unload-module"), module });
        } },
    { "SourceUnloadedAndLoadedAgain",
        [](PulseAudioServer &audio, int) {
            // Back under its name at once: the list of inputs looks as before.
            const QString module = remapModule(audio);
            return !module.isEmpty() && audio.pactl({ QStringLiteral("unload-module"), module })
                && audio.pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                    QStringLiteral("master=test_sink.monitor"), QStringLiteral("source_name=test_mic") });
        } },
    { "DefaultSourceChanged",
        [](PulseAudioServer &audio, int) {
            return loadSecondMicrophone(audio)
                && audio.pactl({ QStringLiteral("set-default-source"), QStringLiteral("other_mic") });
        } },
    { "SoundServerKilled", [](PulseAudioServer &audio, int) { return audio.crash(); } },
};

// Silence spelled as a volume: the movie's own stream turned down to zero.
bool turnItsOwnStreamDown(PulseAudioServer &audio, int stream)
{
    return audio.pactl({ QStringLiteral("set-source-output-volume"), QString::number(stream), QStringLiteral("0") });
}

class MovieSoundStaysOnItsSourceX11Test : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(audio.start()) << audio.error().toStdString(); }
    void TearDown() override { audio.stop(); }

    struct Run
    {
        std::optional<QString> why;
        qint64 atUs = 0;
        // When the track was told silent, if it was.
        std::optional<qint64> silentAtUs;
        double faultFrom = 0;
        double faultTo = 0;
        double startedAt = 0;
        double stoppedAt = 0;
        QString movie;
    };

    // One movie with the microphone, the fault done once its sound runs; the
    // movie goes on two seconds after the fault before it is stopped.
    // A fault that only silences (`ends` false) is told as silence, and the
    // track goes on to the stop.
    Run record(const std::function<bool(PulseAudioServer &, int)> &fault, bool ends = true)
    {
        Run run;
        QTemporaryDir dir;
        if (!audio.isToneSounding()) {
            EXPECT_TRUE(audio.startTone()) << audio.error().toStdString();
        }
        FfmpegScreenRecorder recorder;
        QObject::connect(&recorder, &ScreenCaptureSource::soundEnded, &recorder, [&](const QString &why, qint64 at) {
            EXPECT_FALSE(run.why.has_value()) << "told twice";
            run.why = why;
            run.atUs = at;
        });
        QObject::connect(&recorder, &ScreenCaptureSource::soundQuiet, &recorder, [&](int kind, const QString &, qint64 at) {
            if (kind == int(SoundQuiet::Kind::silent) && !run.silentAtUs)
                run.silentAtUs = at;
        });
        run.startedAt = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        auto started = recorder.start(dir.path(), ScreenCaptureSource::MicrophoneAudio::included, 0);
        EXPECT_TRUE(waitUntil([&] { return started.isFinished(); }, 30000));
        PulseAudioServer::RecordingStream stream;
        EXPECT_TRUE(waitUntil(
            [&] {
                stream = audio.recordingStream(movieStreamPrefix());
                return stream.index >= 0;
            },
            30000))
            << "the movie's stream is not listed";
        EXPECT_EQ(stream.count, 1);
        EXPECT_EQ(stream.source.toStdString(), startSource.toStdString());
        // A second of sound before the fault.
        EXPECT_TRUE(stillTrueAfter(1000, [&] { return recorder.isRecording() && !run.why; }))
            << "the sound ended by itself: " << run.why.value_or(QString()).toStdString();
        run.faultFrom = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        EXPECT_TRUE(fault(audio, stream.index));
        run.faultTo = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        EXPECT_TRUE(waitUntil([&] { return ends ? run.why.has_value() : run.silentAtUs.has_value(); }, 15000))
            << "nothing told; the stream is now on "
            << audio.recordingStream(movieStreamPrefix()).source.toStdString();
        EXPECT_TRUE(stillTrueAfter(2000, [&] { return recorder.isRecording(); })) << "the movie stopped";
        run.stoppedAt = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        auto stopped = recorder.stop();
        EXPECT_TRUE(waitUntil([&] { return stopped.isFinished(); }, 60000));
        run.movie = dir.filePath(QStringLiteral("video/walkthrough.mov"));
        const auto facts = probeMovie(run.movie);
        const double sound = soundSeconds(run.movie);
        EXPECT_EQ(facts.audioTracks, 1);
        if (!ends) {
            EXPECT_FALSE(run.why.has_value()) << "a silence ended the sound: " << run.why.value_or(QString()).toStdString();
            EXPECT_GE(sound, facts.durationSeconds - 0.5) << "the track stopped before the movie";
            return run;
        }
        // The track is as long as the pictures whatever ended the sound, and
        // silent from the moment told: the tone sounds on, so a sample of it
        // after that moment is sound kept past its end. The track ends at the
        // stop, a moment after `stoppedAt` (pictures lost under load may
        // leave the movie short, never the track).
        EXPECT_GE(sound, facts.durationSeconds - 0.1) << "the track was not carried to the stop";
        const double cutAt = sound - (run.stoppedAt - run.atUs / 1e6);
        const std::vector<double> loudness = audioLoudness(run.movie);
        EXPECT_GE(loudness.size(), 10u);
        if (loudness.size() < 10)
            return run;
        const auto heardUntil = loudness.begin() + std::clamp<ptrdiff_t>(ptrdiff_t(cutAt * 10) - 1, 1, ptrdiff_t(loudness.size()));
        EXPECT_GT(*std::max_element(loudness.begin(), heardUntil), 0.02) << "the tone was not heard before the end";
        for (size_t window = size_t(std::max(0.0, cutAt + 0.4) * 10); window < loudness.size(); ++window)
            EXPECT_LT(loudness[window], 0.002) << "sound at " << window / 10.0 << " s, after its end at " << cutAt << " s";
        return run;
    }

    PulseAudioServer audio;
    // Where libpulse opens the movie's stream.
    QString startSource = QStringLiteral("test_mic");
};

class MovieSoundFaultX11Test : public MovieSoundStaysOnItsSourceX11Test,
                               public ::testing::WithParamInterface<SoundFault>
{
};

TEST_P(MovieSoundFaultX11Test, TheSoundEndsThereAndIsTold)
{
    const Run run = record(GetParam().apply);
    ASSERT_TRUE(run.why.has_value());
    EXPECT_GE(run.atUs / 1e6, run.faultFrom - 0.05);
    EXPECT_LE(run.atUs / 1e6, run.faultTo + 3.0);
}

TEST_F(MovieSoundStaysOnItsSourceX11Test, ItsOwnStreamTurnedDownIsToldSilentAndTheTrackGoesOn)
{
    const Run run = record(turnItsOwnStreamDown, false);
    ASSERT_TRUE(run.silentAtUs.has_value());
    EXPECT_GE(*run.silentAtUs / 1e6, run.faultFrom - 0.05);
    EXPECT_LE(*run.silentAtUs / 1e6, run.faultTo + 3.0);
}

INSTANTIATE_TEST_SUITE_P(EachWayTheSourceChanges, MovieSoundFaultX11Test, ::testing::ValuesIn(kSoundFaults),
    [](const ::testing::TestParamInfo<SoundFault> &info) { return std::string(info.param.name); });

// Every other source the server offers, found on the server itself (a second
// microphone, a source of silence, the speakers' monitor): the stream moved
// there by hand, as pavucontrol would, ends the movie's sound and says where.
TEST_F(MovieSoundStaysOnItsSourceX11Test, AStreamMovedToAnyOtherSourceEndsTheSoundThere)
{
    ASSERT_TRUE(loadSecondMicrophone(audio));
    ASSERT_TRUE(audio.pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-source"),
        QStringLiteral("source_name=silence") }));
    QStringList others = audio.sources();
    others.removeAll(QStringLiteral("test_mic"));
    ASSERT_GE(others.size(), 3) << others.join(QLatin1Char(' ')).toStdString();
    for (const QString &other : others) {
        SCOPED_TRACE(other.toStdString());
        const Run run = record([&](PulseAudioServer &server, int stream) {
            return server.pactl({ QStringLiteral("move-source-output"), QString::number(stream), other });
        });
        ASSERT_TRUE(run.why.has_value());
        EXPECT_TRUE(run.why->contains(QStringLiteral("from test_mic to ") + other)) << run.why->toStdString();
        EXPECT_GE(run.atUs / 1e6, run.faultFrom - 0.05);
        EXPECT_LE(run.atUs / 1e6, run.faultTo + 3.0);
    }
}

// libpulse opens the movie's sound where its client is told to (PULSE_SOURCE,
// client.conf's default-source), not where the server's default points: that
// is the source it started on, nothing is told while it stays there, and a
// move off it names it.
TEST_F(MovieSoundStaysOnItsSourceX11Test, TheSourceTheClientOpenedOnIsTheOneKept)
{
    ASSERT_TRUE(loadSecondMicrophone(audio));
    qputenv("PULSE_SOURCE", "other_mic");
    struct Unset
    {
        ~Unset() { qunsetenv("PULSE_SOURCE"); }
    } unset;
    startSource = QStringLiteral("other_mic");
    const Run run = record([](PulseAudioServer &server, int stream) {
        return server.pactl(
            { QStringLiteral("move-source-output"), QString::number(stream), QStringLiteral("test_mic") });
    });
    ASSERT_TRUE(run.why.has_value());
    EXPECT_TRUE(run.why->contains(QStringLiteral("from other_mic to test_mic"))) << run.why->toStdString();
    EXPECT_GE(run.atUs / 1e6, run.faultFrom - 0.05);
}

} // namespace
