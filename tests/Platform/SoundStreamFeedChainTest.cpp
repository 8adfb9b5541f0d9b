#include "Platform/PipeWireNodeGains.h"
#include "Platform/ReceivedSound.h"
#include "Platform/SoundQuiet.h"
#include "Platform/SoundStreamWatch.h"

#include "Support/Capture/WaitUntil.h"
#include "Support/PipeWireServer.h"
#include "Support/ProcessEnd.h"
#include "Support/PulseAudioServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include <csignal>

using tandrel::test::endProcess;
using tandrel::test::PipeWireServer;
using tandrel::test::PulseAudioServer;
using tandrel::test::stillTrueAfter;
using tandrel::test::waitUntil;

// A recording hears what its source hears, and a filter source (a remap, an
// echo canceller, a remap of a remap) hears through a stream of its own: the
// watch must tell when anything along that chain moves or goes, not only the
// recording itself. The chains and faults are drawn from seeds on a real
// private sound server, with a recording of this process on the filter while
// a tone plays on the speakers; a move of a feed must be both heard (the
// recording now holds the tone: the fault is real) and told.
namespace {

// A recording stream of this process, as any program's: its loudest sample
// since the last reset says what it hears.
class Recording
{
public:
    Recording(const QByteArray &name, const QByteArray &source)
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0)
            return;
        pa_threaded_mainloop_lock(m_loop);
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "feed chain test");
        pa_context_set_state_callback(
            m_context,
            [](pa_context *context, void *self) {
                static_cast<Recording *>(self)->m_contextState = pa_context_get_state(context);
            },
            this);
        pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        pa_threaded_mainloop_unlock(m_loop);
        if (!waitUntil([&] { return m_contextState == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(m_contextState.load()); },
                10000)
            || m_contextState != PA_CONTEXT_READY)
            return;
        pa_threaded_mainloop_lock(m_loop);
        const pa_sample_spec format { PA_SAMPLE_S16LE, 16000, 1 };
        m_stream = pa_stream_new(m_context, name.constData(), &format, nullptr);
        pa_stream_set_state_callback(
            m_stream,
            [](pa_stream *stream, void *self) { static_cast<Recording *>(self)->m_streamState = pa_stream_get_state(stream); },
            this);
        pa_stream_set_read_callback(m_stream, &Recording::readable, this);
        pa_buffer_attr attributes {};
        attributes.maxlength = uint32_t(-1);
        attributes.fragsize = 16000 * 2 / 10;
        pa_stream_connect_record(m_stream, source.constData(), &attributes, PA_STREAM_NOFLAGS);
        pa_threaded_mainloop_unlock(m_loop);
        m_open = waitUntil([&] { return m_streamState == PA_STREAM_READY || !PA_STREAM_IS_GOOD(m_streamState.load()); },
                     10000)
            && m_streamState == PA_STREAM_READY;
    }
    ~Recording()
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_stop(m_loop);
        if (m_stream) {
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        pa_threaded_mainloop_free(m_loop);
    }
    Recording(const Recording &) = delete;
    Recording &operator=(const Recording &) = delete;

    bool isOpen() const { return m_open; }
    void resetPeak() { m_peak = 0; }
    int peak() const { return m_peak.load(); }
    // What it receives, as the watch reads it.
    std::shared_ptr<const ReceivedSound> received() const { return m_received; }

private:
    static void readable(pa_stream *stream, size_t, void *self)
    {
        auto *recording = static_cast<Recording *>(self);
        const void *data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0) {
            if (bytes == 0)
                break;
            if (data) {
                const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                                        .count();
                recording->m_received->heard(data, bytes, ReceivedSound::Format::s16, now, now);
                const auto *samples = static_cast<const int16_t *>(data);
                int loudest = recording->m_peak.load();
                for (size_t i = 0; i < bytes / 2; ++i)
                    loudest = std::max(loudest, std::abs(int(samples[i])));
                recording->m_peak = loudest;
            }
            pa_stream_drop(stream);
        }
    }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    std::atomic<pa_context_state_t> m_contextState { PA_CONTEXT_CONNECTING };
    std::atomic<pa_stream_state_t> m_streamState { PA_STREAM_CREATING };
    std::atomic<int> m_peak { 0 };
    std::shared_ptr<ReceivedSound> m_received = std::make_shared<ReceivedSound>();
    bool m_open = false;
};

// The sound server under test, either kind, through pactl.
struct Server
{
    std::function<bool(const QStringList &, QString *)> pactl;
    QProcessEnvironment environment;
    bool pipewire = false;

    QString load(const QStringList &arguments)
    {
        QString index;
        return pactl(QStringList { QStringLiteral("load-module") } + arguments, &index) ? index.trimmed() : QString();
    }
    // The index of a source by name; -1 when not listed.
    int sourceIndex(const QString &name)
    {
        QString listing;
        pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources") }, &listing);
        for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.section(QLatin1Char('\t'), 1, 1) == name)
                return line.section(QLatin1Char('\t'), 0, 0).toInt();
        return -1;
    }
    // Every recording stream on `source`, by index.
    QStringList streamsOn(const QString &source)
    {
        const int index = sourceIndex(source);
        QString listing;
        pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs") }, &listing);
        QStringList streams;
        for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (index >= 0 && line.section(QLatin1Char('\t'), 1, 1).toInt() == index)
                streams << line.section(QLatin1Char('\t'), 0, 0);
        return streams;
    }
    // The recording stream this process opened as `mediaName`, by index; empty when not listed.
    QString recordingIndex(const QString &mediaName)
    {
        QString listing;
        pactl({ QStringLiteral("list"), QStringLiteral("source-outputs") }, &listing);
        QString index;
        for (const QString &line : listing.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Source Output #")))
                index = line.mid(15).trimmed();
            else if (line.contains(QStringLiteral("media.name = \"") + mediaName + QLatin1Char('"')))
                return index;
        }
        return QString();
    }
    // Each of them told `what` with `value` as a person would (move-source-output, set-source-output-mute).
    bool forStreamsOn(const QString &source, const QString &what, const QString &value)
    {
        const QStringList streams = streamsOn(source);
        for (const QString &stream : streams)
            if (!pactl({ what, stream, value }, nullptr))
                return false;
        return !streams.isEmpty();
    }
};

// One chain and one fault, drawn from a seed.
struct Draw
{
    QString filter; // remap, echo, remapremap, virtual
    QString master; // sinkmonitor, nullsource
    QString fault; // unloadmaster, movefeed, movedeepfeed, none; mutesource, mutemaster, mutefeed, muterecording
    std::string text() const { return (filter + '/' + master + '/' + fault).toStdString(); }
};

Draw draw(std::mt19937 &random, bool pipewire)
{
    // pipewire-pulse makes neither a null source nor a virtual source.
    const QStringList filters = pipewire ? QStringList { "remap", "echo", "remapremap" }
                                         : QStringList { "remap", "echo", "remapremap", "virtual" };
    const QStringList masters = pipewire ? QStringList { "sinkmonitor" } : QStringList { "sinkmonitor", "nullsource" };
    const QStringList faults { "unloadmaster", "movefeed", "movedeepfeed", "none" };
    auto pick = [&](const QStringList &from) { return from.at(int(random() % uint32_t(from.size()))); };
    Draw drawn;
    drawn.filter = pick(filters);
    drawn.master = pick(masters);
    drawn.fault = pick(faults);
    // PulseAudio's echo canceller, its feed moved to another sink's monitor,
    // resyncs without end and the whole server stops answering.
    if (!pipewire && drawn.filter == QLatin1String("echo") && drawn.fault.startsWith(QLatin1String("move")))
        drawn.fault = QStringLiteral("unloadmaster");
    return drawn;
}

// The modules one run loads, unloaded again newest first.
struct Loaded
{
    Server &server;
    QStringList modules;
    ~Loaded()
    {
        for (auto module = modules.crbegin(); module != modules.crend(); ++module)
            server.pactl({ QStringLiteral("unload-module"), *module }, nullptr);
    }
};

// Loads chain_mic over `master` through `filter` (remap, virtual, echo,
// remapremap); the source the stream feeding chain_mic records from.
QString loadChainMic(Loaded &loaded, const QString &filter, const QString &master)
{
    Server &server = loaded.server;
    if (filter == QLatin1String("remap")) {
        loaded.modules << server.load({ "module-remap-source", "master=" + master, "source_name=chain_mic" });
    } else if (filter == QLatin1String("virtual")) {
        loaded.modules << server.load({ "module-virtual-source", "master=" + master, "source_name=chain_mic" });
    } else if (filter == QLatin1String("echo")) {
        loaded.modules << server.load({ "module-echo-cancel", "source_master=" + master, "sink_master=test_sink",
            "source_name=chain_mic", "sink_name=chain_ec", "aec_method=null" });
    } else {
        loaded.modules << server.load({ "module-remap-source", "master=" + master, "source_name=chain_mid" });
        loaded.modules << server.load({ "module-remap-source", "master=chain_mid", "source_name=chain_mic" });
        return QStringLiteral("chain_mid");
    }
    return master;
}

// Runs `undo` as the scope ends, however it ends.
struct Undone
{
    std::function<void()> undo;
    ~Undone() { undo(); }
};

// Past the time silence takes to be told: a control that stays quiet this long is never told.
constexpr int pastConfirmationMs = int(SoundStreamWatch::confirmSilenceUs / 1000) + 1000;

// What the watch said first: an end, or silence told (the recording goes on).
struct Told
{
    QMutex mutex;
    std::optional<QString> why;
    bool ended = false;
    // Silence told, then taken back as sound came.
    int silences = 0;
    int soundsAgain = 0;
    bool has()
    {
        QMutexLocker lock(&mutex);
        return why.has_value();
    }
    QString text()
    {
        QMutexLocker lock(&mutex);
        return why.value_or(QString());
    }
    bool endedNow()
    {
        QMutexLocker lock(&mutex);
        return ended;
    }
    bool silentNow()
    {
        QMutexLocker lock(&mutex);
        return silences > soundsAgain;
    }
    int soundAgainCount()
    {
        QMutexLocker lock(&mutex);
        return soundsAgain;
    }
};

std::unique_ptr<SoundStreamWatch> watchOn(
    const QByteArray &name, const QByteArray &source, Told &told, const Recording &recording)
{
    return std::make_unique<SoundStreamWatch>(
        SoundStreamWatch::Stream { name, false, source },
        [&told](const QString &why) {
            QMutexLocker lock(&told.mutex);
            told.ended = true;
            if (!told.why)
                told.why = why;
        },
        recording.received(),
        [&told](const SoundQuiet &news) {
            QMutexLocker lock(&told.mutex);
            if (news.kind == SoundQuiet::Kind::silent) {
                ++told.silences;
                if (!told.why)
                    told.why = news.why;
            } else if (news.kind == SoundQuiet::Kind::soundAgain) {
                ++told.soundsAgain;
            }
        });
}

void runDraw(Server &server, const Draw &drawn, int run)
{
    SCOPED_TRACE(drawn.text());
    Loaded loaded { server, {} };
    QString master;
    QString masterModule;
    if (drawn.master == QLatin1String("sinkmonitor")) {
        masterModule = server.load({ "module-null-sink", "sink_name=chain_hw", "rate=48000", "channels=2" });
        master = QStringLiteral("chain_hw.monitor");
    } else {
        masterModule = server.load({ "module-null-source", "source_name=chain_hw", "rate=48000", "channels=2" });
        master = QStringLiteral("chain_hw");
    }
    ASSERT_FALSE(masterModule.isEmpty());
    loaded.modules << masterModule;
    // Where the stream feeding chain_mic records.
    const QString feedOf = loadChainMic(loaded, drawn.filter, master);
    ASSERT_FALSE(loaded.modules.contains(QString())) << "a module did not load";
    ASSERT_TRUE(waitUntil([&] { return server.sourceIndex(QStringLiteral("chain_mic")) >= 0; }, 10000));

    const QByteArray name = "feed chain " + QByteArray::number(QCoreApplication::applicationPid()) + '.'
        + QByteArray::number(run);
    Recording recording(name, "chain_mic");
    ASSERT_TRUE(recording.isOpen());
    Told told;
    auto watch = watchOn(name, "chain_mic", told, recording);
    ASSERT_TRUE(waitUntil([&] { return watch->following() || told.has(); }, 10000));
    ASSERT_FALSE(told.has()) << "told before any fault: " << told.text().toStdString();
    // The chain hears its master, silent; the speakers play the tone.
    EXPECT_LT(recording.peak(), 1000);

    if (drawn.fault == QLatin1String("none")) {
        EXPECT_TRUE(stillTrueAfter(800, [&] { return !told.has(); })) << told.text().toStdString();
        return;
    }
    recording.resetPeak();
    if (drawn.fault.startsWith(QLatin1String("mute"))) {
        const QString mute = QStringLiteral("1");
        if (drawn.fault == QLatin1String("mutesource"))
            ASSERT_TRUE(server.pactl({ QStringLiteral("set-source-mute"), QStringLiteral("chain_mic"), mute }, nullptr));
        else if (drawn.fault == QLatin1String("mutemaster"))
            ASSERT_TRUE(server.pactl({ QStringLiteral("set-source-mute"), master, mute }, nullptr));
        else if (drawn.fault == QLatin1String("mutefeed"))
            ASSERT_TRUE(server.forStreamsOn(feedOf, QStringLiteral("set-source-output-mute"), mute));
        else
            ASSERT_TRUE(server.forStreamsOn(QStringLiteral("chain_mic"), QStringLiteral("set-source-output-mute"), mute));
        EXPECT_TRUE(waitUntil([&] { return told.has(); }, 5000)) << "nothing told";
        EXPECT_TRUE(told.text().contains(QStringLiteral("was muted"))) << told.text().toStdString();
        std::cout << "  " << drawn.text() << ": " << told.text().toStdString() << "\n";
        return;
    }
    if (drawn.fault == QLatin1String("unloadmaster")) {
        ASSERT_TRUE(server.pactl({ QStringLiteral("unload-module"), masterModule }, nullptr));
        loaded.modules.removeAll(masterModule);
    } else {
        const QString feed = drawn.fault == QLatin1String("movedeepfeed") ? master : feedOf;
        ASSERT_TRUE(server.forStreamsOn(feed, QStringLiteral("move-source-output"), QStringLiteral("test_sink.monitor")));
        // The fault is real: the recording, still on chain_mic, now hears the
        // speakers. (Under load pipewire-pulse may take longer than any fair
        // deadline to bring the re-linked sound through; there it is only said.)
        const bool heard = waitUntil([&] { return recording.peak() > 1000; }, server.pipewire ? 3000 : 10000);
        if (!server.pipewire)
            EXPECT_TRUE(heard) << "the move changed nothing heard";
        else if (!heard)
            std::cout << "  (the re-linked sound did not come through in time)\n";
    }
    EXPECT_TRUE(waitUntil([&] { return told.has(); }, 5000)) << "nothing told";
    std::cout << "  " << drawn.text() << ": " << told.text().toStdString() << "\n";
}

// The seeds the suite runs; TANDREL_FEED_CHAIN_SEED draws from another.
std::vector<uint32_t> seeds()
{
    if (const QByteArray seed = qgetenv("TANDREL_FEED_CHAIN_SEED"); !seed.isEmpty())
        return { seed.toUInt() };
    return { 7, 11 };
}

void runSeeds(Server &server, int runsPerSeed)
{
    int run = 0;
    for (const uint32_t seed : seeds()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        for (int i = 0; i < runsPerSeed; ++i) {
            runDraw(server, draw(random, server.pipewire), ++run);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

// A tone on the speakers (test_sink, or another sink) for the test's length.
class Tone
{
public:
    explicit Tone(const QProcessEnvironment &environment, const QString &sink = QStringLiteral("test_sink"),
        int seconds = 120)
    {
        const QString file = m_dir.filePath(QStringLiteral("tone.wav"));
        QProcess sox;
        // clock: sox's end is the state waited for
        sox.start(QStringLiteral("sox"),
            { "-n", "-r", "48000", "-c", "2", file, "synth", QString::number(seconds), "sine", "440", "vol", "0.5" });
        if (!sox.waitForFinished(60000) || sox.exitCode() != 0) {
            endProcess(sox);
            return;
        }
        m_player.setProcessEnvironment(environment);
        m_player.start(QStringLiteral("paplay"), { QStringLiteral("-d"), sink, file });
        m_playing = m_player.waitForStarted(10000);
    }
    ~Tone() { endProcess(m_player); }
    bool playing() const { return m_playing; }

private:
    QTemporaryDir m_dir;
    QProcess m_player;
    bool m_playing = false;
};

// Whether the speakers' monitor hears the tone: a run's "heard" needs it sounding.
bool toneSounds()
{
    Recording speakers("feed chain speakers " + QByteArray::number(QCoreApplication::applicationPid()),
        "test_sink.monitor");
    return speakers.isOpen() && waitUntil([&] { return speakers.peak() > 1000; }, 30000);
}

// A private sound server of either kind, its pactl and environment.
void withServer(bool pipewire, const std::function<void(Server &)> &body)
{
    std::unique_ptr<PulseAudioServer> pulse;
    std::unique_ptr<PipeWireServer> pipe;
    Server server;
    server.pipewire = pipewire;
    if (pipewire) {
        pipe = std::make_unique<PipeWireServer>();
        ASSERT_TRUE(pipe->start()) << pipe->error().toStdString();
        server.pactl = [&](const QStringList &arguments, QString *output) { return pipe->pactl(arguments, output); };
        server.environment = pipe->environment();
    } else {
        pulse = std::make_unique<PulseAudioServer>();
        ASSERT_TRUE(pulse->start()) << pulse->error().toStdString();
        server.pactl = [&](const QStringList &arguments, QString *output) { return pulse->pactl(arguments, output); };
        server.environment = pulse->environment();
    }
    body(server);
}

void runFeedChanges(bool pipewire, int runsPerSeed)
{
    withServer(pipewire, [&](Server &server) {
        Tone tone(server.environment);
        ASSERT_TRUE(tone.playing());
        ASSERT_TRUE(toneSounds());
        runSeeds(server, runsPerSeed);
    });
}

TEST(SoundStreamFeedChainTest, AnyChangeAlongAFiltersFeedIsToldOnPulseAudio)
{
    runFeedChanges(false, 6);
}

TEST(SoundStreamFeedChainTest, AnyChangeAlongAFiltersFeedIsToldOnPipeWire)
{
    runFeedChanges(true, 2);
}

// A mute anywhere along the chain (the source, what feeds it, the stream
// between, the recording itself) leaves the recording on its source hearing
// silence: that is told too.
TEST(SoundStreamFeedChainTest, AMuteAnywhereAlongTheChainIsTold)
{
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    Server server { [&](const QStringList &arguments, QString *output) { return audio.pactl(arguments, output); },
        audio.environment(), false };
    int run = 0;
    for (const char *fault : { "mutesource", "mutemaster", "mutefeed", "muterecording" }) {
        runDraw(server, Draw { QStringLiteral("remapremap"), QStringLiteral("sinkmonitor"), QString::fromLatin1(fault) },
            ++run);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// A source that calls itself a filter but shows no stream feeding it cannot
// be followed: the recording is ended at once, never kept on trust.
TEST(SoundStreamFeedChainTest, AFilterWithNoFeedToFollowEndsAtOnce)
{
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    // A pipe source is fed by a file, not by a stream the server lists.
    QTemporaryDir dir;
    ASSERT_TRUE(audio.pactl({ QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
        QStringLiteral("source_name=odd_filter"), QStringLiteral("file=") + dir.filePath(QStringLiteral("fifo")),
        QStringLiteral("source_properties=device.class=filter") }));
    const QByteArray name = "feed chain odd " + QByteArray::number(QCoreApplication::applicationPid());
    Recording recording(name, "odd_filter");
    ASSERT_TRUE(recording.isOpen());
    Told told;
    auto watch = watchOn(name, "odd_filter", told, recording);
    ASSERT_TRUE(waitUntil([&] { return told.has(); }, 10000));
    EXPECT_TRUE(told.text().contains(QStringLiteral("odd_filter is a filter whose input"))) << told.text().toStdString();
}

// Silence spelled as a volume: a mute, a volume at or near zero, or volumes
// that together leave nothing, on any source, stream or sink along the chain
// (the sink under a monitor and the recording itself included), is told as a
// mute is; a volume lowered but not to silence is not. Each run plays a tone
// into the chain's own sink, so that the silence (or the sound kept) is heard
// in the recording itself, not only read from the server's lists.
struct Quieting
{
    QString filter; // remap, remapremap, virtual
    QString at; // recording, mic, feed, middle, master, sink
    QString how; // mute, zero, nearzero, together, suspend; lowered, boost, none (controls: recording goes on)
    std::string text() const { return (filter + '/' + at + '/' + how).toStdString(); }
    bool silences() const
    {
        return how != QLatin1String("lowered") && how != QLatin1String("boost") && how != QLatin1String("none");
    }
};

// Runs in turn take each way of quieting, in an order shuffled by the seed,
// so that a few runs cover them all; the chain and where along it are drawn.
Quieting drawQuieting(std::mt19937 &random, bool pipewire, QStringList &hows)
{
    const QStringList filters = pipewire ? QStringList { "remap", "remapremap" }
                                         : QStringList { "remap", "remapremap", "virtual" };
    auto pick = [&](const QStringList &from) { return from.at(int(random() % uint32_t(from.size()))); };
    if (hows.isEmpty()) {
        hows = QStringList { "zero", "nearzero", "together", "lowered", "boost", "mute", "none" };
        // pipewire-pulse takes a suspend but goes on delivering while a stream records.
        if (!pipewire)
            hows << QStringLiteral("suspend");
        std::shuffle(hows.begin(), hows.end(), random);
        // The boost is the control the sum of gains stands on: every seed runs it.
        hows.move(hows.indexOf(QStringLiteral("boost")), 0);
    }
    Quieting drawn;
    drawn.filter = pick(filters);
    drawn.how = hows.takeFirst();
    // Only sources and sinks are suspended (a monitor with its sink).
    QStringList ats = drawn.how == QLatin1String("suspend") ? QStringList { "mic", "sink" }
                                                            : QStringList { "recording", "mic", "feed", "master", "sink" };
    if (drawn.filter == QLatin1String("remapremap"))
        ats << QStringLiteral("middle");
    drawn.at = pick(ats);
    // module-virtual-source's own stream has no volume of its own to set.
    if (drawn.filter == QLatin1String("virtual") && drawn.at == QLatin1String("feed")
        && drawn.how != QLatin1String("none"))
        drawn.how = QStringLiteral("mute");
    return drawn;
}

// Sets the volume (or mute) of one element of the chain as a person would with pactl.
bool quieten(Server &server, const QString &at, const QString &recordingName, const QString &feedOf,
    const QString &value, bool mute)
{
    const QString kind = mute ? QStringLiteral("mute") : QStringLiteral("volume");
    if (at == QLatin1String("mic") || at == QLatin1String("middle") || at == QLatin1String("master")) {
        const QString source = at == QLatin1String("mic") ? QStringLiteral("chain_mic")
            : at == QLatin1String("middle")                ? QStringLiteral("chain_mid")
                                                           : QStringLiteral("chain_hw.monitor");
        return server.pactl({ "set-source-" + kind, source, value }, nullptr);
    }
    if (at == QLatin1String("sink"))
        return server.pactl({ "set-sink-" + kind, QStringLiteral("chain_hw"), value }, nullptr);
    if (at == QLatin1String("feed"))
        return server.forStreamsOn(feedOf, "set-source-output-" + kind, value);
    // The recording itself: found by its name among the streams on chain_mic.
    const QString index = server.recordingIndex(recordingName);
    return !index.isEmpty() && server.pactl({ "set-source-output-" + kind, index, value }, nullptr);
}

void runQuieting(Server &server, const Quieting &drawn, int run)
{
    SCOPED_TRACE(drawn.text());
    Loaded loaded { server, {} };
    const QString feedOf = loadChainMic(loaded, drawn.filter, QStringLiteral("chain_hw.monitor"));
    ASSERT_FALSE(loaded.modules.contains(QString())) << "a module did not load";
    ASSERT_TRUE(waitUntil([&] { return server.sourceIndex(QStringLiteral("chain_mic")) >= 0; }, 10000));

    const QByteArray name = "quiet chain " + QByteArray::number(QCoreApplication::applicationPid()) + '.'
        + QByteArray::number(run);
    Recording recording(name, "chain_mic");
    ASSERT_TRUE(recording.isOpen());
    // The tone comes through the whole chain before anything is done.
    ASSERT_TRUE(waitUntil([&] { return recording.peak() > 1000; }, 15000)) << "the tone never came through";
    Told told;
    auto watch = watchOn(name, "chain_mic", told, recording);
    ASSERT_TRUE(waitUntil([&] { return watch->following() || told.has(); }, 10000));
    ASSERT_FALSE(told.has()) << "told before any fault: " << told.text().toStdString();

    const QString recordingName = QString::fromUtf8(name);
    // Undone at the end: a server that keeps volumes by a stream's program
    // (WirePlumber) would hand this one's to the next run's recording.
    QStringList suspended;
    Undone undo { [&] {
        if (!suspended.isEmpty())
            server.pactl({ suspended.at(0), suspended.at(1), QStringLiteral("0") }, nullptr);
        for (const QString &at : { drawn.at, QStringLiteral("recording"), QStringLiteral("mic"), QStringLiteral("master"), QStringLiteral("sink") }) {
            quieten(server, at, recordingName, feedOf, QStringLiteral("0"), true);
            quieten(server, at, recordingName, feedOf, QStringLiteral("100%"), false);
        }
    } };
    if (drawn.how == QLatin1String("mute")) {
        ASSERT_TRUE(quieten(server, drawn.at, recordingName, feedOf, QStringLiteral("1"), true));
    } else if (drawn.how == QLatin1String("zero")) {
        ASSERT_TRUE(quieten(server, drawn.at, recordingName, feedOf, QStringLiteral("0"), false));
    } else if (drawn.how == QLatin1String("nearzero")) {
        // 2% is -102 dB: a full-scale tone comes through as less than one step.
        ASSERT_TRUE(quieten(server, drawn.at, recordingName, feedOf, QStringLiteral("2%"), false));
    } else if (drawn.how == QLatin1String("together")) {
        // 6% is -73 dB, sound on its own; two of them along the chain leave
        // none. The sink's is its own (a virtual source shares its master's).
        const QString other = drawn.at == QLatin1String("sink") ? QStringLiteral("mic") : QStringLiteral("sink");
        ASSERT_TRUE(quieten(server, drawn.at, recordingName, feedOf, QStringLiteral("6%"), false));
        ASSERT_TRUE(quieten(server, other, recordingName, feedOf, QStringLiteral("6%"), false));
    } else if (drawn.how == QLatin1String("suspend")) {
        const QString what = drawn.at == QLatin1String("sink") ? QStringLiteral("suspend-sink") : QStringLiteral("suspend-source");
        const QString which = drawn.at == QLatin1String("sink") ? QStringLiteral("chain_hw")
            : drawn.at == QLatin1String("mic")                  ? QStringLiteral("chain_mic")
                                                                : QStringLiteral("chain_mid");
        ASSERT_TRUE(server.pactl({ what, which, QStringLiteral("1") }, nullptr));
        suspended = { what, which };
    } else if (drawn.how == QLatin1String("boost")) {
        // 1000% is +60 dB; the master at 3% (-91 dB) alone would be silence,
        // the two together (-31 dB) are sound. A virtual source shares its
        // master's volume, so there the recording is boosted.
        QString boosted = drawn.at;
        if (boosted == QLatin1String("master")
            || (drawn.filter == QLatin1String("virtual") && (boosted == QLatin1String("mic") || boosted == QLatin1String("feed"))))
            boosted = QStringLiteral("recording");
        ASSERT_TRUE(quieten(server, boosted, recordingName, feedOf, QStringLiteral("1000%"), false));
        ASSERT_TRUE(quieten(server, QStringLiteral("master"), recordingName, feedOf, QStringLiteral("3%"), false));
    } else if (drawn.how == QLatin1String("lowered")) {
        // 60% is -13 dB: quieter, still sound.
        ASSERT_TRUE(quieten(server, drawn.at, recordingName, feedOf, QStringLiteral("60%"), false));
    }

    // What the recording hears from now on says whether the fault is real.
    auto quietFor = [&](int ms) {
        recording.resetPeak();
        return stillTrueAfter(ms, [&] { return recording.peak() <= 3; });
    };
    if (!drawn.silences()) {
        EXPECT_TRUE(stillTrueAfter(pastConfirmationMs, [&] { return !told.has(); })) << told.text().toStdString();
        recording.resetPeak();
        // The boost's -31 dB leaves a full-scale tone near 900.
        const int sound = drawn.how == QLatin1String("boost") ? 100 : 1000;
        EXPECT_TRUE(waitUntil([&] { return recording.peak() > sound; }, 5000)) << "the control silenced the tone";
        std::cout << "  " << drawn.text() << ": sound goes on\n";
        return;
    }
    EXPECT_TRUE(waitUntil([&] { return told.has(); }, 5000)) << "nothing told";
    EXPECT_TRUE(told.text().contains(drawn.how == QLatin1String("suspend") ? QStringLiteral("was suspended, so it would record nothing")
                                                                          : QStringLiteral("so it would record only silence")))
        << told.text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return quietFor(300); }, 5000)) << "the fault left sound in the recording";
    std::cout << "  " << drawn.text() << ": " << told.text().toStdString() << "\n";
}

// The chain's own speakers, chain_hw, playing a tone throughout: their
// monitor is the master every chain hears. In floating point, as PipeWire is
// throughout: a volume cut and a boost after it multiply, not round the sound
// to nothing between them.
class Speakers
{
public:
    explicit Speakers(Server &server)
        : m_loaded { server,
            { server.load({ "module-null-sink", "sink_name=chain_hw", "rate=48000", "channels=2", "format=float32le" }) } }
    {
        if (m_loaded.modules.contains(QString()))
            return;
        m_tone = std::make_unique<Tone>(server.environment, QStringLiteral("chain_hw"), 120);
        // A listener asking for a short latency keeps the speakers' short (a
        // null sink left alone renders in seconds-long blocks).
        m_listener.setProcessEnvironment(server.environment);
        m_listener.setStandardOutputFile(QProcess::nullDevice());
        m_listener.start(QStringLiteral("parec"),
            { QStringLiteral("-d"), QStringLiteral("chain_hw.monitor"), QStringLiteral("--latency-msec=20"), QStringLiteral("--raw") });
        m_playing = m_tone->playing() && m_listener.waitForStarted(10000);
    }
    ~Speakers() { endProcess(m_listener); }
    bool playing() const { return m_playing; }

private:
    Loaded m_loaded;
    std::unique_ptr<Tone> m_tone;
    QProcess m_listener;
    bool m_playing = false;
};

// The seeds the suite runs; TANDREL_QUIET_CHAIN_SEED draws from another.
void runQuietSeeds(Server &server, int runs)
{
    uint32_t seed = 5;
    if (const QByteArray chosen = qgetenv("TANDREL_QUIET_CHAIN_SEED"); !chosen.isEmpty())
        seed = chosen.toUInt();
    SCOPED_TRACE("seed " + std::to_string(seed));
    Speakers speakers(server);
    ASSERT_TRUE(speakers.playing());
    std::mt19937 random(seed);
    QStringList hows;
    for (int i = 0; i < runs; ++i) {
        runQuieting(server, drawQuieting(random, server.pipewire, hows), i + 1);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(SoundStreamFeedChainTest, SilenceByVolumeAnywhereAlongTheChainIsToldOnPulseAudio)
{
    withServer(false, [](Server &server) { runQuietSeeds(server, 8); });
}

TEST(SoundStreamFeedChainTest, SilenceByVolumeAnywhereAlongTheChainIsToldOnPipeWire)
{
    withServer(true, [](Server &server) { runQuietSeeds(server, 4); });
}

// The rule itself, on lists as the server gives them: volumes add up in dB,
// boosts included; a stream's volume pipewire-pulse has not set yet, and a
// sink's volume applied after its monitor, are not weighed.
TEST(SoundStreamFeedChainTest, VolumesAreWeighedWhereTheServerAppliesThem)
{
    using W = SoundStreamWatch;
    const pa_volume_t full = PA_VOLUME_NORM;
    const pa_volume_t three = PA_VOLUME_NORM * 3 / 100; // -91 dB
    const pa_volume_t boost = PA_VOLUME_NORM * 10; // 1000%, +60 dB
    struct Case
    {
        const char *what;
        pa_volume_t own, mic, master, sink, sinkMaster;
        bool ownSettled, sinkHardware, sinkFilter;
        bool silent;
    };
    const Case cases[] = {
        { "all at full", full, full, full, full, full, true, false, false, false },
        { "master at 3%", full, full, three, full, full, true, false, false, true },
        { "mic boosted, master at 3%", full, boost, three, full, full, true, false, false, false },
        { "recording boosted, sink at 3%", boost, full, full, three, full, true, false, false, false },
        { "recording at 0, set", 0, full, full, full, full, true, false, false, true },
        { "recording at 0, not yet set", 0, full, full, full, full, false, false, false, false },
        { "sink at 0", full, full, full, 0, full, true, false, false, true },
        { "sink at 0 in hardware", full, full, full, 0, full, true, true, false, false },
        { "filter sink sharing its master's 0", full, full, full, 0, 0, true, false, true, false },
        { "filter sink at 0 of its own", full, full, full, 0, full, true, false, true, true },
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        // own stream 1 on chain_mic (10), fed by stream 2 from chain_hw.monitor (11) of sink 20 (master sink 21).
        std::vector<W::ListedOutput> outputs(2);
        outputs[0].index = 1;
        outputs[0].source = 10;
        outputs[0].volume = each.own;
        outputs[0].volumeSettled = each.ownSettled;
        outputs[1].index = 2;
        outputs[1].source = 11;
        outputs[1].ownerModule = 5;
        std::vector<W::ListedSource> sources(2);
        sources[0].index = 10;
        sources[0].name = "chain_mic";
        sources[0].ownerModule = 5;
        sources[0].filter = true;
        sources[0].volume = each.mic;
        sources[1].index = 11;
        sources[1].name = "chain_hw.monitor";
        sources[1].monitor = true;
        sources[1].monitorOf = "chain_hw";
        sources[1].monitorOfSink = 20;
        sources[1].volume = each.master;
        std::vector<W::ListedSink> sinks(2);
        sinks[0].index = 20;
        sinks[0].name = "chain_hw";
        sinks[0].volume = each.sink;
        sinks[0].hardwareVolume = each.sinkHardware;
        sinks[0].filter = each.sinkFilter;
        sinks[0].master = each.sinkFilter ? "speakers" : "";
        sinks[1].index = 21;
        sinks[1].name = "speakers";
        sinks[1].volume = each.sinkMaster;
        const W::Chain chain = W::follow(10, 1, outputs, sources, sinks);
        ASSERT_FALSE(chain.torn);
        EXPECT_EQ(!chain.silenced.isEmpty(), each.silent) << chain.silenced.toStdString() << " " << chain.gainDb;
    }
}

// Every volume a microphone can be set to near the edge: wherever the
// loudest input (-6 dBFS), scaled as PulseAudio scales it, lands within what
// the recording counts as silence, the setting names the silence. A seeded
// walk around the edge names it and takes it back only across the whole band.
TEST(SoundStreamFeedChainTest, AGainNamesTheSilenceItLeavesAndHoldsAtTheEdge)
{
    using W = SoundStreamWatch;
    auto chainAt = [](pa_volume_t mic, double silentBelow) {
        std::vector<W::ListedOutput> outputs(1);
        outputs[0].index = 1;
        outputs[0].source = 10;
        std::vector<W::ListedSource> sources(1);
        sources[0].index = 10;
        sources[0].name = "test_mic";
        sources[0].volume = mic;
        return W::follow(10, 1, outputs, sources, {}, silentBelow);
    };
    auto loudestHeard = [](pa_volume_t mic) {
        std::vector<int16_t> samples;
        const double peak = 32767 * std::pow(10.0, W::loudestInputDbfs / 20) * pa_sw_volume_to_linear(mic);
        for (int i = 0; i < 480; ++i)
            samples.push_back(int16_t(std::lrint(peak * std::sin(2 * M_PI * 440 * i / 48000.0))));
        return ReceivedSound::holdsSound(samples.data(), samples.size() * 2, ReceivedSound::Format::s16);
    };
    for (pa_volume_t mic = PA_VOLUME_NORM / 100; mic <= PA_VOLUME_NORM / 10; ++mic) {
        if (!loudestHeard(mic)) {
            ASSERT_TRUE(chainAt(mic, W::silentBelowDb).silencedByGain) << pa_sw_volume_to_dB(mic) << " dB";
        }
    }

    std::mt19937 random(77);
    double db = W::silentBelowDb;
    bool silenced = false;
    int flips = 0;
    int bandCrossings = 0;
    bool lastSide = false;
    for (int step = 0; step < 2000; ++step) {
        db = std::clamp(db + std::uniform_real_distribution<double>(-0.4, 0.4)(random), -76.0, -68.0);
        const W::Chain chain = chainAt(pa_sw_volume_from_dB(db), silenced ? W::soundAgainAboveDb : W::silentBelowDb);
        flips += chain.silencedByGain != silenced;
        silenced = chain.silencedByGain;
        // The promise: a cause comes or goes only when the gain moves 1.5 dB or more.
        if (db < W::silentBelowDb || db > W::silentBelowDb + 1.5) {
            const bool side = db < W::silentBelowDb;
            bandCrossings += step > 0 && side != lastSide;
            lastSide = side;
        }
    }
    EXPECT_LE(flips, bandCrossings + 1) << "the cause came and went inside the band";
    EXPECT_GT(flips, 2) << "the walk never crossed the band";
}

// module-virtual-sink shares its master's volume by default: it lists the
// master's, and the master applies it after the virtual sink's monitor. Its
// monitor keeps hearing the sound whichever of the two is turned down.
TEST(SoundStreamFeedChainTest, ASharedVolumeVirtualSinkDoesNotSilenceItsMonitor)
{
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    Server server { [&](const QStringList &arguments, QString *output) { return audio.pactl(arguments, output); },
        audio.environment(), false };
    Loaded loaded { server,
        { server.load({ "module-null-sink", "sink_name=chain_hw", "rate=48000", "channels=2", "format=float32le" }) } };
    loaded.modules << server.load({ "module-virtual-sink", "sink_name=chain_vs", "master=chain_hw" });
    loaded.modules << server.load({ "module-remap-source", "master=chain_vs.monitor", "source_name=chain_mic" });
    ASSERT_FALSE(loaded.modules.contains(QString())) << "a module did not load";
    ASSERT_TRUE(waitUntil([&] { return server.sourceIndex(QStringLiteral("chain_mic")) >= 0; }, 10000));
    Tone tone(server.environment, QStringLiteral("chain_vs"), 60);
    ASSERT_TRUE(tone.playing());
    const QByteArray name = "shared sink " + QByteArray::number(QCoreApplication::applicationPid());
    Recording recording(name, "chain_mic");
    ASSERT_TRUE(recording.isOpen());
    ASSERT_TRUE(waitUntil([&] { return recording.peak() > 1000; }, 15000)) << "the tone never came through";
    Told told;
    auto watch = watchOn(name, "chain_mic", told, recording);
    ASSERT_TRUE(waitUntil([&] { return watch->following() || told.has(); }, 10000));
    ASSERT_FALSE(told.has()) << told.text().toStdString();
    for (const char *sink : { "chain_hw", "chain_vs" }) {
        SCOPED_TRACE(sink);
        ASSERT_TRUE(server.pactl({ QStringLiteral("set-sink-volume"), QString::fromLatin1(sink), QStringLiteral("0") }, nullptr));
        EXPECT_TRUE(stillTrueAfter(pastConfirmationMs, [&] { return !told.has(); })) << told.text().toStdString();
        recording.resetPeak();
        EXPECT_TRUE(waitUntil([&] { return recording.peak() > 1000; }, 5000)) << "the monitor went silent";
        ASSERT_TRUE(server.pactl({ QStringLiteral("set-sink-volume"), QString::fromLatin1(sink), QStringLiteral("100%") }, nullptr));
    }
}

// One remap microphone on the speakers' monitor, recorded and watched, with
// the tone come through before anything is done.
struct Watched
{
    Loaded loaded;
    std::unique_ptr<Recording> recording;
    Told told;
    std::unique_ptr<SoundStreamWatch> watch;

    Watched(Server &server, int run)
        : loaded { server, { server.load({ "module-remap-source", "master=chain_hw.monitor", "source_name=chain_mic" }) } }
    {
        if (loaded.modules.contains(QString()) || !waitUntil([&] { return server.sourceIndex(QStringLiteral("chain_mic")) >= 0; }, 10000))
            return;
        const QByteArray name = "watched chain " + QByteArray::number(QCoreApplication::applicationPid()) + '.'
            + QByteArray::number(run);
        recording = std::make_unique<Recording>(name, "chain_mic");
        if (!recording->isOpen()) {
            why = "the recording did not open";
            return;
        }
        if (!waitUntil([&] { return recording->peak() > 1000; }, 15000)) {
            why = "the tone never came through";
            return;
        }
        watch = watchOn(name, "chain_mic", told, *recording);
    }
    std::string why = "chain_mic did not load";
    bool following()
    {
        if (!watch)
            return false;
        why = "not following";
        if (!waitUntil([&] { return watch->following() || told.has(); }, 10000))
            return false;
        why = "told before any fault: " + told.text().toStdString();
        return !told.has();
    }
    // No sound at all in the recording for a while.
    bool silent()
    {
        return waitUntil([&] {
            recording->resetPeak();
            return stillTrueAfter(300, [&] { return recording->peak() <= 3; });
        }, 5000);
    }
};

// The PipeWire node of a source, as pipewire-pulse names it (`object.id`); -1 when not listed.
int nodeOf(Server &server, const QString &source)
{
    QString listing;
    server.pactl({ QStringLiteral("list"), QStringLiteral("sources") }, &listing);
    bool in = false;
    for (const QString &line : listing.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("Name: ")))
            in = trimmed.mid(6) == source;
        else if (in && trimmed.startsWith(QLatin1String("object.id = \"")))
            return trimmed.section(QLatin1Char('"'), 1, 1).toInt();
    }
    return -1;
}

// A node's Props set as a person would, with pw-cli.
bool setNodeProps(Server &server, int node, const QString &props)
{
    QProcess cli;
    cli.setProcessEnvironment(server.environment);
    // clock: pw-cli's end is the state waited for
    cli.start(QStringLiteral("pw-cli"), { QStringLiteral("set-param"), QString::number(node), QStringLiteral("Props"), props });
    const bool done = cli.waitForFinished(10000) && cli.exitCode() == 0;
    endProcess(cli);
    return done;
}

// PipeWire applies gains on a node that pipewire-pulse does not list: pactl
// shows 100% and "Mute: no" while the node's own volume, soft volumes or soft
// mute (set with pw-cli) leave nothing. Those silence the chain as any
// volume does; a node's volume at full, or boosted so that it makes up for a
// cut elsewhere, keeps the recording, and the tone is heard on in it.
TEST(SoundStreamFeedChainTest, PipeWireNodeGainsCountAlongTheChain)
{
    PipeWireServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    Server server { [&](const QStringList &arguments, QString *output) { return audio.pactl(arguments, output); },
        audio.environment(), true };
    Speakers speakers(server);
    ASSERT_TRUE(speakers.playing());
    struct Case
    {
        const char *props;
        // The master's volume set after (pactl), empty for none.
        const char *master;
        bool silences;
        // The least peak heard on where it does not.
        int sound;
    };
    const Case cases[] = {
        { "{ volume: 0.0 }", "", true, 0 },
        { "{ softVolumes: [ 0.0, 0.0 ] }", "", true, 0 },
        { "{ softMute: true }", "", true, 0 },
        { "{ volume: 1.0 }", "", false, 1000 },
        // 3% alone is -91 dB; the node's volume 10 adds 20 dB: -71 dB, a faint tone.
        { "{ volume: 10.0 }", "3%", false, 2 },
        { "{ softVolumes: [ 10.0, 10.0 ] }", "3%", false, 2 },
    };
    int run = 0;
    for (const Case &each : cases) {
        SCOPED_TRACE(each.props);
        Watched chain(server, ++run);
        ASSERT_TRUE(chain.following()) << chain.why;
        const int node = nodeOf(server, QStringLiteral("chain_mic"));
        ASSERT_GE(node, 0);
        auto setProps = [&](const QString &props) { return setNodeProps(server, node, props); };
        // Undone before the next run: WirePlumber hands a node's kept Props
        // to the next node of its name.
        Undone undo { [&] {
            setProps(QStringLiteral("{ volume: 1.0, softVolumes: [ 1.0, 1.0 ], softMute: false }"));
            server.pactl({ QStringLiteral("set-source-volume"), QStringLiteral("chain_hw.monitor"), QStringLiteral("100%") }, nullptr);
        } };
        ASSERT_TRUE(setProps(QString::fromLatin1(each.props)));
        if (*each.master) {
            ASSERT_TRUE(server.pactl({ QStringLiteral("set-source-volume"), QStringLiteral("chain_hw.monitor"),
                QString::fromLatin1(each.master) }, nullptr));
        }
        if (each.silences) {
            EXPECT_TRUE(waitUntil([&] { return chain.told.has(); }, 5000)) << "nothing told";
            EXPECT_TRUE(chain.told.text().contains(QStringLiteral("so it would record only silence")))
                << chain.told.text().toStdString();
            EXPECT_TRUE(chain.silent()) << "the node's gain left sound in the recording";
        } else {
            EXPECT_TRUE(stillTrueAfter(pastConfirmationMs, [&] { return !chain.told.has(); })) << chain.told.text().toStdString();
            chain.recording->resetPeak();
            EXPECT_TRUE(waitUntil([&] { return chain.recording->peak() >= each.sound; }, 5000))
                << "the tone was not heard on: " << chain.recording->peak();
        }
        std::cout << "  " << each.props << ": " << chain.told.text().toStdString() << "\n";
    }
}

// Settings along a chain, as a person or another program writes them: the
// watch's verdict, once settled, must be what the recording itself received
// over that time. Silence told only while nothing above silence came, never
// while sound comes whatever the settings say; taken back as sound comes
// again; a move of the recording ends it.
struct Setting
{
    QString what;
    // Before the recording opens (a chain suspended by hand, say).
    bool beforeOpen = false;
    // Made once silence has been told (a chain resumed after it was found silent, say).
    bool afterSilence = false;
    // A change of where the recording hears from: an end, not silence.
    bool moves = false;
};

class SettingsRun
{
public:
    SettingsRun(Server &server, int run)
        : m_server(server)
        , m_loaded { server, {} }
        , m_run(run)
    {
    }
    ~SettingsRun()
    {
        if (m_node >= 0)
            nodeProps(QStringLiteral("{ volume: 1.0, mute: false, channelVolumes: [ 1.0, 1.0 ], softVolumes: [ 1.0, 1.0 ], softMute: false }"));
        for (const QStringList &undo : m_undo)
            m_server.pactl(undo, nullptr);
    }

    // Runs the settings and judges the settled verdict against what the recording received.
    void run(const std::vector<Setting> &settings)
    {
        m_loaded.modules << m_server.load({ "module-remap-source", "master=chain_hw.monitor", "source_name=chain_mic" });
        ASSERT_FALSE(m_loaded.modules.contains(QString())) << "chain_mic did not load";
        ASSERT_TRUE(waitUntil([&] { return m_server.sourceIndex(QStringLiteral("chain_mic")) >= 0; }, 10000));
        m_node = m_server.pipewire ? nodeOf(m_server, QStringLiteral("chain_mic")) : -1;
        m_undo << QStringList { "set-source-volume", "chain_hw.monitor", "100%" }
               << QStringList { "set-source-mute", "chain_hw.monitor", "0" } << QStringList { "set-sink-volume", "chain_hw", "100%" }
               << QStringList { "set-sink-mute", "chain_hw", "0" };
        if (!m_server.pipewire)
            m_undo << QStringList { "suspend-sink", "chain_hw", "0" };
        bool moves = false;
        for (const Setting &setting : settings) {
            if (setting.beforeOpen) {
                ASSERT_TRUE(apply(setting.what)) << setting.what.toStdString();
            }
        }
        m_name = "settings chain " + QByteArray::number(QCoreApplication::applicationPid()) + '.' + QByteArray::number(m_run);
        Recording recording(m_name, "chain_mic");
        ASSERT_TRUE(recording.isOpen());
        Told told;
        auto watch = watchOn(m_name, "chain_mic", told, recording);
        ASSERT_TRUE(waitUntil([&] { return watch->following() || told.has(); }, 10000));
        for (const Setting &setting : settings) {
            if (setting.beforeOpen)
                continue;
            if (setting.afterSilence) {
                ASSERT_TRUE(waitUntil([&] { return told.silentNow(); }, 10000)) << "silence was never told";
            }
            ASSERT_TRUE(apply(setting.what)) << setting.what.toStdString();
            moves = moves || setting.moves;
        }
        if (moves) {
            EXPECT_TRUE(waitUntil([&] { return told.endedNow(); }, 5000)) << "a move was not told";
            std::cout << "    ended: " << told.text().toStdString() << "\n";
            return;
        }
        // The verdict settles; what the recording received meanwhile decides.
        bool verdict = false;
        bool settled = waitUntil(
            [&] {
                verdict = told.silentNow();
                recording.resetPeak();
                return stillTrueAfter(pastConfirmationMs, [&] { return told.silentNow() == verdict; });
            },
            20000);
        const int peak = recording.peak();
        EXPECT_TRUE(settled) << "the verdict never settled";
        EXPECT_FALSE(told.endedNow()) << told.text().toStdString();
        EXPECT_EQ(verdict, peak <= ReceivedSound::silentSteps)
            << (verdict ? "told silent while the recording received sound (peak " : "silence not told (peak ")
            << peak << "): " << told.text().toStdString();
        std::cout << "    " << (verdict ? "silent: " + told.text().toStdString() : std::string("sound"))
                  << " (peak " << peak << ", taken back " << told.soundAgainCount() << "x)\n";
    }

private:
    bool nodeProps(const QString &props) { return setNodeProps(m_server, m_node, props); }
    // One setting: "<element> <action> [value]".
    bool apply(const QString &what)
    {
        const QStringList words = what.split(QLatin1Char(' '));
        const QString at = words.value(0);
        const QString action = words.value(1);
        const QString value = words.mid(2).join(QLatin1Char(' '));
        if (at == QLatin1String("node"))
            return nodeProps(value);
        if (at == QLatin1String("twin")) {
            // A second source of the same name.
            const QString module = m_server.load({ "module-remap-source", "master=chain_hw.monitor", "source_name=chain_mic" });
            if (module.isEmpty())
                return false;
            m_loaded.modules << module;
            return true;
        }
        if (at == QLatin1String("recording")) {
            const QString index = m_server.recordingIndex(QString::fromUtf8(m_name));
            if (index.isEmpty())
                return false;
            if (action == QLatin1String("move"))
                return m_server.pactl({ "move-source-output", index, "test_sink.monitor" }, nullptr);
            return m_server.pactl({ "set-source-output-" + action, index, value }, nullptr);
        }
        const bool sink = at == QLatin1String("sink");
        const QString name = sink ? QStringLiteral("chain_hw") : at == QLatin1String("master") ? QStringLiteral("chain_hw.monitor") : QStringLiteral("chain_mic");
        if (action == QLatin1String("suspend"))
            return m_server.pactl({ sink ? "suspend-sink" : "suspend-source", name, value }, nullptr);
        return m_server.pactl({ (sink ? "set-sink-" : "set-source-") + action, name, value }, nullptr);
    }

    Server &m_server;
    Loaded m_loaded;
    int m_run;
    int m_node = -1;
    QByteArray m_name;
    QList<QStringList> m_undo;
};

// A sound server with the chain's speakers playing, either kind.
void withSpeakers(bool pipewire, const std::function<void(Server &)> &body)
{
    withServer(pipewire, [&](Server &server) {
        Speakers speakers(server);
        ASSERT_TRUE(speakers.playing());
        body(server);
    });
}

void runSettings(Server &server, const std::string &what, const std::vector<Setting> &settings, int run)
{
    SCOPED_TRACE(what);
    std::cout << "  " << what << "\n";
    SettingsRun(server, run).run(settings);
}

// The cases an attacker found settings alone to misjudge.
TEST(SoundStreamFeedChainTest, TheSilenceToldIsWhatTheRecordingReceived)
{
    struct Case
    {
        bool pipewire;
        const char *what;
        std::vector<Setting> settings;
    };
    const std::vector<Case> cases = {
        { true, "channel volumes 0 written with soft volumes 1", { { "node props { channelVolumes: [ 0.0, 0.0 ], softVolumes: [ 1.0, 1.0 ] }" } } },
        { true, "soft volumes 1 after channel volumes 0",
            { { "node props { channelVolumes: [ 0.0, 0.0 ] }" }, { "node props { softVolumes: [ 1.0, 1.0 ] }" } } },
        { true, "a boosted stream over a -91 dB monitor", { { "recording volume 1000%" }, { "master volume 3%" } } },
        { true, "soft mute with half volume", { { "node props { softMute: true, channelVolumes: [ 0.5, 0.5 ] }" } } },
        { true, "a second source of the same name", { { "twin add" } } },
        { true, "soft mute", { { "node props { softMute: true }" } } },
        { false, "a second source of the same name", { { "twin add" } } },
        { false, "suspended by hand, resumed seconds in", { { "mic suspend 1", true }, { "mic suspend 0", false, true } } },
        { false, "muted, then unmuted", { { "mic mute 1" }, { "mic mute 0", false, true } } },
        { false, "moved", { { "recording move", false, false, true } } },
    };
    for (const bool pipewire : { false, true }) {
        withSpeakers(pipewire, [&](Server &server) {
            int run = 0;
            for (const Case &each : cases) {
                if (each.pipewire == pipewire)
                    runSettings(server, std::string(pipewire ? "PipeWire: " : "PulseAudio: ") + each.what, each.settings, ++run);
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        });
    }
}

// Settings drawn from a seed (volumes, soft volumes, mutes, suspensions,
// same-name sources, moves), on both servers; TANDREL_SETTINGS_SEED draws from another.
TEST(SoundStreamFeedChainTest, DrawnSettingsAreJudgedByWhatTheRecordingReceived)
{
    uint32_t seed = 3;
    if (const QByteArray chosen = qgetenv("TANDREL_SETTINGS_SEED"); !chosen.isEmpty())
        seed = chosen.toUInt();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](const QStringList &from) { return from.at(int(random() % uint32_t(from.size()))); };
    const QStringList volumes { "0", "2%", "3%", "60%", "100%", "1000%" };
    for (const bool pipewire : { false, true }) {
        withSpeakers(pipewire, [&](Server &server) {
            QStringList kinds { "volume", "mute", "twin", "move" };
            kinds << (pipewire ? QStringList { "node", "node", "node" } : QStringList { "suspend", "suspend" });
            for (int run = 1; run <= 5; ++run) {
                std::vector<Setting> settings;
                QStringList said;
                const int steps = 1 + int(random() % 3);
                for (int step = 0; step < steps; ++step) {
                    const QString kind = pick(kinds);
                    Setting setting;
                    if (kind == QLatin1String("volume")) {
                        setting.what = pick({ "recording", "mic", "master", "sink" }) + " volume " + pick(volumes);
                    } else if (kind == QLatin1String("mute")) {
                        setting.what = pick({ "recording", "mic", "master", "sink" }) + " mute " + pick({ "0", "1" });
                    } else if (kind == QLatin1String("suspend")) {
                        setting.what = pick({ "mic", "sink" }) + " suspend " + pick({ "0", "1" });
                    } else if (kind == QLatin1String("node")) {
                        setting.what = "node props { " + pick({ "softMute: true", "softMute: false", "mute: true", "mute: false" }) + ", "
                            + pick({ "softVolumes", "channelVolumes" }) + ": [ " + pick({ "0.0", "0.5", "1.0", "10.0" }) + ", "
                            + pick({ "0.0", "1.0" }) + " ], volume: " + pick({ "0.0", "1.0", "10.0" }) + " }";
                    } else if (kind == QLatin1String("twin")) {
                        setting.what = QStringLiteral("twin add");
                    } else {
                        setting.what = QStringLiteral("recording move");
                        setting.moves = true;
                    }
                    // A suspension at the start, as often as in the middle.
                    setting.beforeOpen = step == 0 && kind == QLatin1String("suspend") && random() % 2 == 0;
                    said << setting.what + (setting.beforeOpen ? " (before it opens)" : "");
                    settings.push_back(setting);
                }
                runSettings(server, std::string(pipewire ? "PipeWire: " : "PulseAudio: ") + said.join(QStringLiteral("; ")).toStdString(),
                    settings, run);
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        });
    }
}

// A pw-dump in `bin` that runs `script` instead of the real one.
bool writeFakeDump(const QTemporaryDir &bin, const QByteArray &script)
{
    QFile fake(bin.filePath(QStringLiteral("pw-dump")));
    if (!bin.isValid() || !fake.open(QIODevice::WriteOnly))
        return false;
    fake.write("#!/bin/sh\n" + script);
    fake.close();
    return fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A pw-dump that never answers leaves PipeWire's own gains unread: that is
// told (the person sees the notice), and a silence then is judged by what
// the recording receives alone, a cause the lists show or not.
TEST(SoundStreamFeedChainTest, UnreadPipeWireGainsAreToldAndSilenceIsStillJudged)
{
    QTemporaryDir bin;
    // clock: the fake stands for a pw-dump that lags without end; the watch ends it
    ASSERT_TRUE(writeFakeDump(bin, "exec sleep 600\n"));
    withSpeakers(true, [&](Server &server) {
        Watched chain(server, 1);
        ASSERT_TRUE(chain.watch) << chain.why;
        // The servers run: only the watch below finds the fake first.
        const QByteArray path = qgetenv("PATH");
        Undone restore { [&] { qputenv("PATH", path); } };
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        struct Unweighed
        {
            QMutex mutex;
            QString why;
        } unweighed;
        // The same stream watched again, with its news kept whole.
        const QByteArray name = "watched chain " + QByteArray::number(QCoreApplication::applicationPid()) + ".1";
        Told told;
        SoundStreamWatch watch(
            SoundStreamWatch::Stream { name, false, "chain_mic" }, [&](const QString &why) {
                QMutexLocker lock(&told.mutex);
                told.ended = true;
                told.why = why;
            },
            chain.recording->received(), [&](const SoundQuiet &news) {
                if (news.kind == SoundQuiet::Kind::unweighed) {
                    QMutexLocker lock(&unweighed.mutex);
                    unweighed.why = news.why;
                    return;
                }
                QMutexLocker lock(&told.mutex);
                told.silences += news.kind == SoundQuiet::Kind::silent ? 1 : 0;
                told.soundsAgain += news.kind == SoundQuiet::Kind::soundAgain ? 1 : 0;
                if (news.kind == SoundQuiet::Kind::silent)
                    told.why = news.why;
            });
        EXPECT_TRUE(waitUntil([&] {
            QMutexLocker lock(&unweighed.mutex);
            return !unweighed.why.isEmpty();
        }, 15000)) << "the unread gains were never told";
        ASSERT_TRUE(waitUntil([&] { return watch.following() || told.has(); }, 10000));
        EXPECT_TRUE(stillTrueAfter(pastConfirmationMs, [&] { return !told.has(); })) << told.text().toStdString();
        // A soft mute no list shows: the recording's silence alone tells it.
        const int node = nodeOf(server, QStringLiteral("chain_mic"));
        ASSERT_GE(node, 0);
        auto setProps = [&](const QString &props) { return setNodeProps(server, node, props); };
        Undone undo { [&] { setProps(QStringLiteral("{ softMute: false, softVolumes: [ 1.0, 1.0 ] }")); } };
        ASSERT_TRUE(setProps(QStringLiteral("{ softMute: true }")));
        EXPECT_TRUE(waitUntil([&] { return told.silentNow(); }, 10000)) << "silence was not told";
        EXPECT_TRUE(chain.silent()) << "the soft mute left sound in the recording";
        EXPECT_TRUE(told.text().contains(QStringLiteral("could not be read"))) << told.text().toStdString();
        ASSERT_TRUE(setProps(QStringLiteral("{ softMute: false }")));
        EXPECT_TRUE(waitUntil([&] { return told.soundAgainCount() > 0; }, 10000)) << "the sound come again was not told";
        EXPECT_FALSE(told.endedNow()) << told.text().toStdString();
    });
}

// A source or the sink under a monitor suspended by hand before the
// recording opens stays so (PulseAudio wakes only what it suspended itself,
// when idle): told at the start, not at the next change. One suspended idly
// wakes as the recording opens and ends nothing.
TEST(SoundStreamFeedChainTest, ASourceSuspendedAtTheStartIsToldThen)
{
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    Server server { [&](const QStringList &arguments, QString *output) { return audio.pactl(arguments, output); },
        audio.environment(), false };
    Speakers speakers(server);
    ASSERT_TRUE(speakers.playing());
    Loaded idle { server, { server.load({ "module-suspend-on-idle", "timeout=1" }) } };
    ASSERT_FALSE(idle.modules.contains(QString()));
    auto stateOf = [&](const QString &source) {
        QString listing;
        server.pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources") }, &listing);
        for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.section(QLatin1Char('\t'), 1, 1) == source)
                return line.section(QLatin1Char('\t'), 4, 4);
        return QString();
    };
    int run = 0;
    for (const char *suspend : { "suspend-source chain_mic", "suspend-sink chain_hw", "idle" }) {
        SCOPED_TRACE(suspend);
        Loaded loaded { server, { server.load({ "module-remap-source", "master=chain_hw.monitor", "source_name=chain_mic" }) } };
        ASSERT_FALSE(loaded.modules.contains(QString()));
        ASSERT_TRUE(waitUntil([&] { return server.sourceIndex(QStringLiteral("chain_mic")) >= 0; }, 10000));
        const QStringList command = QString::fromLatin1(suspend).split(QLatin1Char(' '));
        struct Undo
        {
            Server &server;
            QStringList command;
            ~Undo()
            {
                if (command.size() == 2)
                    server.pactl(command + QStringList { QStringLiteral("0") }, nullptr);
            }
        } undo { server, command };
        if (command.size() == 2) {
            ASSERT_TRUE(server.pactl(command + QStringList { QStringLiteral("1") }, nullptr));
        }
        // Nothing records chain_mic yet: it is suspended, by hand or when idle.
        ASSERT_TRUE(waitUntil([&] { return stateOf(QStringLiteral("chain_mic")) == QLatin1String("SUSPENDED"); }, 10000));
        const QByteArray name = "suspended chain " + QByteArray::number(QCoreApplication::applicationPid()) + '.'
            + QByteArray::number(++run);
        Recording recording(name, "chain_mic");
        ASSERT_TRUE(recording.isOpen());
        Told told;
        auto watch = watchOn(name, "chain_mic", told, recording);
        if (command.size() == 2) {
            EXPECT_TRUE(waitUntil([&] { return told.has(); }, 5000)) << "nothing told";
            EXPECT_TRUE(told.text().contains(QStringLiteral("was suspended, so it would record nothing"))) << told.text().toStdString();
            recording.resetPeak();
            EXPECT_TRUE(stillTrueAfter(300, [&] { return recording.peak() <= 3; })) << "the suspended chain delivered sound";
        } else {
            ASSERT_TRUE(waitUntil([&] { return watch->following() || told.has(); }, 10000));
            // Past the time a chain is given to wake.
            EXPECT_TRUE(stillTrueAfter(pastConfirmationMs, [&] { return !told.has(); })) << told.text().toStdString();
            EXPECT_TRUE(waitUntil([&] { return recording.peak() > 1000; }, 5000)) << "the woken chain delivered nothing";
        }
        std::cout << "  " << suspend << ": " << told.text().toStdString() << "\n";
    }
}

// A PipeWire node's converter applies its soft volumes; its channel volumes
// are what was asked for, and the converter may not have followed them yet.
// Either set's mute or quieter volumes may be why a recording is silent: the
// settings only explain a silence, what the recording receives shows it.
TEST(SoundStreamFeedChainTest, APipeWireNodeExplainsSilenceByEitherSet)
{
    using G = PipeWireNodeGains;
    auto node = [](const char *props) {
        return QJsonDocument::fromJson(QByteArray(R"([{"id": 44, "type": "PipeWire:Interface:Node", "info": {"props": {"node.name": "chain_mic"}, "params": {"Props": [)")
            + props + "]}}}]").array();
    };
    const char *atRest = R"({"volume": 1.0, "mute": false, "channelVolumes": [1.0, 1.0], "softMute": false, "softVolumes": [1.0, 1.0]})";
    struct Case
    {
        const char *what;
        std::vector<const char *> dumps;
        bool muted;
        double loudest;
    };
    const Case cases[] = {
        { "at rest", { atRest }, false, 1.0 },
        { "pactl 1000%", { atRest, R"({"volume": 1.0, "mute": false, "channelVolumes": [1000.0, 1000.0], "softMute": false, "softVolumes": [1000.0, 1000.0]})" }, false, 1000.0 },
        { "soft volumes set to 0", { atRest, R"({"volume": 1.0, "mute": false, "channelVolumes": [1.0, 1.0], "softMute": false, "softVolumes": [0.0, 0.0]})" }, false, 0.0 },
        { "channel volumes 0 written with soft volumes 1", { atRest, R"({"volume": 1.0, "mute": false, "channelVolumes": [0.0, 0.0], "softMute": false, "softVolumes": [1.0, 1.0]})" }, false, 0.0 },
        { "soft mute with half volume", { atRest, R"({"volume": 1.0, "mute": false, "channelVolumes": [0.5, 0.5], "softMute": true, "softVolumes": [0.5, 0.5]})" }, true, 0.5 },
        { "mute asked for", { R"({"volume": 1.0, "mute": true, "channelVolumes": [1.0, 1.0], "softMute": false, "softVolumes": [1.0, 1.0]})" }, true, 1.0 },
        { "no soft volumes listed", { R"({"volume": 1.0, "mute": false, "channelVolumes": [0.25, 0.5]})" }, false, 0.5 },
        { "one channel at 0", { atRest, R"({"volume": 1.0, "mute": false, "channelVolumes": [0.0, 1.0], "softMute": false, "softVolumes": [0.0, 1.0]})" }, false, 1.0 },
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        std::map<uint32_t, G::Gain> gains;
        for (const char *dump : each.dumps)
            G::apply(node(dump), gains);
        ASSERT_EQ(gains.count(44), 1u);
        EXPECT_EQ(gains.at(44).muted(), each.muted);
        EXPECT_DOUBLE_EQ(gains.at(44).loudest(), each.loudest);
    }
    // Gone, or not a node: nothing known.
    std::map<uint32_t, G::Gain> gains;
    G::apply(node(atRest), gains);
    G::apply(QJsonDocument::fromJson(R"([{"id": 44, "info": null}])").array(), gains);
    EXPECT_EQ(gains.count(44), 0u);
    G::apply(QJsonDocument::fromJson(R"([{"id": 45, "type": "PipeWire:Interface:Port", "info": {"params": {"Props": [{"volume": 0.0}]}}}])").array(), gains);
    EXPECT_EQ(gains.count(45), 0u);
}

} // namespace

// The capture's ending never waits on pw-dump: one that has stopped, and left
// a process behind that still holds its output open, ends with the watch.
TEST(SoundStreamFeedChainTest, AHungPipeWireDumpNeverHoldsTheEnding)
{
    QTemporaryDir bin;
    const QString left = bin.filePath(QStringLiteral("left.pid"));
    // clock: the fake stands for a pw-dump that hangs; it is ended by the test
    ASSERT_TRUE(writeFakeDump(bin, "sleep 600 &\necho $! $$ > \"$TANDREL_LEFT_PID\"\nkill -STOP $$\n"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    qputenv("TANDREL_LEFT_PID", QFile::encodeName(left));
    auto gains = std::make_unique<PipeWireNodeGains>(QByteArray(), [] {});
    qputenv("PATH", path);
    qunsetenv("TANDREL_LEFT_PID");
    pid_t sleeper = 0;
    pid_t dump = 0;
    ASSERT_TRUE(waitUntil([&] {
        QFile file(left);
        const QList<QByteArray> pids
            = file.open(QIODevice::ReadOnly) ? file.readAll().simplified().split(' ') : QList<QByteArray>();
        sleeper = pids.size() == 2 ? pid_t(pids[0].toInt()) : 0;
        dump = pids.size() == 2 ? pid_t(pids[1].toInt()) : 0;
        return sleeper > 0 && dump > 0;
    }));
    std::atomic<bool> ended { false };
    std::thread ending([&] {
        gains.reset();
        ended = true;
    });
    const bool endedInTime = waitUntil([&] { return ended.load(); });
    // What is left is ended, so a blocked ending returns too.
    ::kill(sleeper, SIGKILL);
    if (!endedInTime)
        ::kill(dump, SIGKILL);
    ending.join();
    EXPECT_TRUE(endedInTime) << "the ending waited on what pw-dump left behind";
}
