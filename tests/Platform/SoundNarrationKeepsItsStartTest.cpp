#include "Platform/PocketSphinxTranscriber.h"
#include "Platform/QtVoiceRecorder.h"

#include "Support/Capture/WaitUntil.h"
#include "Support/PipeWireServer.h"
#include "Support/ProcessEnd.h"
#include "Support/PulseAudioToneFixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

using tandrel::test::stillTrueAfter;
using tandrel::test::waitUntil;

// A narration's file begins at the moment its recording was asked for, the
// moment the record times it from: each sound in it stands where it was
// sampled, not early by the time the sound server took to open the stream.
// A tone on a real sound server is muted and unmuted at drawn moments; the
// decoded file's edges must land where parec, reading beside it, heard them. On PulseAudio and on
// PipeWire through pipewire-pulse.
namespace {

constexpr int rate = 48000;
constexpr int blockMs = 10;
// The narration's jitter, and a block of the decoding either way.
constexpr int64_t toleranceUs = 60000 + 2 * blockMs * 1000;

int64_t nowUs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// Whether each 10 ms of the file holds the tone, decoded by ffmpeg.
std::vector<bool> loudBlocks(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), { "-v", "error", "-nostdin", "-i", path, "-ac", "1", "-ar",
                                               QString::number(rate), "-f", "s16le", "-" });
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg could not decode " << path.toStdString();
        return {};
    }
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    const auto *samples = reinterpret_cast<const int16_t *>(pcm.constData());
    const qsizetype count = pcm.size() / qsizetype(sizeof(int16_t));
    const qsizetype perBlock = rate * blockMs / 1000;
    std::vector<bool> loud;
    for (qsizetype at = 0; at + perBlock <= count; at += perBlock) {
        int peak = 0;
        for (qsizetype i = at; i < at + perBlock; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        loud.push_back(peak > 1000);
    }
    return loud;
}

// parec, the server's own recorder, reading test_mic with a short latency:
// where each of its samples came, by when its bytes arrived.
class ReferenceRecording
{
public:
    explicit ReferenceRecording(const QProcessEnvironment &environment)
    {
        m_parec.setProcessEnvironment(environment);
        m_parec.setStandardInputFile(QProcess::nullDevice());
        QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, &m_parec, [this] {
            const QByteArray bytes = m_parec.readAllStandardOutput();
            const int64_t arrivedUs = nowUs();
            const auto *samples = reinterpret_cast<const int16_t *>(bytes.constData());
            const qsizetype count = bytes.size() / qsizetype(sizeof(int16_t));
            for (qsizetype i = 0; i < count; ++i)
                m_samples.push_back({ samples[i], arrivedUs - (count - 1 - i) * 1000000 / rate });
        });
        m_parec.start(QStringLiteral("parec"), { "--raw", "--format=s16le", "--channels=1", "--rate=48000",
                                                   "--latency-msec=10", "-d", "test_mic" });
        EXPECT_TRUE(m_parec.waitForStarted(10000)) << "parec did not start";
    }
    ~ReferenceRecording() { tandrel::test::endProcess(m_parec); }

    // Where the tone stopped or came again, judged by 10 ms blocks as the file is.
    std::vector<int64_t> edgesUs() const
    {
        const size_t perBlock = rate * blockMs / 1000;
        std::vector<int64_t> edges;
        std::optional<bool> wasLoud;
        for (size_t at = 0; at + perBlock <= m_samples.size(); at += perBlock) {
            int peak = 0;
            for (size_t i = at; i < at + perBlock; ++i)
                peak = std::max(peak, std::abs(int(m_samples[i].value)));
            const bool loud = peak > 1000;
            if (wasLoud && loud != *wasLoud)
                edges.push_back(m_samples[at].atUs);
            wasLoud = loud;
        }
        return edges;
    }

private:
    struct Sample
    {
        int16_t value;
        int64_t atUs;
    };
    QProcess m_parec;
    std::vector<Sample> m_samples;
};

// Records a narration while test_mic hears a steady tone, mutes and unmutes
// it at drawn moments through `pactl`, and judges the decoded file.
void checkEdges(const QProcessEnvironment &server, const std::function<bool(const QStringList &)> &pactl)
{
    const QByteArray asked = qgetenv("TANDREL_SOUND_SEED");
    const quint32 seed = asked.isEmpty() ? 5 : asked.toUInt();
    std::cout << "    seed " << seed << "\n";
    QRandomGenerator random(seed);
    QTemporaryDir dir;
    QtVoiceRecorder recorder(std::make_shared<PocketSphinxTranscriber>());
    auto recording = [&] { return recorder.isRecording(); };

    const int64_t startedUs = nowUs();
    const QString path = recorder.start(dir.path(), QStringLiteral("voice"), std::nullopt);
    const qint64 header = QFileInfo(path).size();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() > header; }, 30000)) << "no sound came";
    ReferenceRecording reference(server);
    // The tone, then four edges: muted, unmuted, muted, unmuted.
    std::vector<int64_t> mutedUs;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(stillTrueAfter(400 + int(random.bounded(800)), recording)) << "the recording stopped";
        const int64_t beforeUs = nowUs();
        ASSERT_TRUE(pactl({ "set-source-mute", "test_mic", i % 2 == 0 ? "1" : "0" }));
        mutedUs.push_back((beforeUs + nowUs()) / 2);
    }
    ASSERT_TRUE(stillTrueAfter(400, recording)) << "the recording stopped";
    // The server's moments for them: the edges parec heard once the first was asked for.
    std::vector<int64_t> edgesUs = reference.edgesUs();
    std::erase_if(edgesUs, [&](int64_t at) { return at < mutedUs.front() - blockMs * 1000; });
    ASSERT_GE(edgesUs.size(), mutedUs.size()) << "parec does not hold the tone's edges";
    const int64_t stopUs = nowUs();
    recorder.endSoundAt(stopUs);
    recorder.cancel();

    const std::vector<bool> loud = loudBlocks(path);
    auto fileUs = [&](size_t block) { return startedUs + int64_t(block) * blockMs * 1000; };
    std::vector<int64_t> fileEdgesUs;
    for (size_t b = 1; b < loud.size(); ++b)
        if (loud[b] != loud[b - 1])
            fileEdgesUs.push_back(fileUs(b));
    // Each edge parec heard, the four asked for and any the loaded server
    // made in the tone itself, stands in the file where parec heard it.
    for (size_t i = 0; i < edgesUs.size(); ++i) {
        int64_t nearestUs = INT64_MIN / 2;
        for (const int64_t at : fileEdgesUs)
            if (std::abs(at - edgesUs[i]) < std::abs(nearestUs - edgesUs[i]))
                nearestUs = at;
        std::cout << "    edge " << i << " heard by parec at " << (edgesUs[i] - startedUs) / 1000
                  << " ms, in the file at " << (nearestUs - startedUs) / 1000 << " ms\n";
        EXPECT_NEAR(double(nearestUs - startedUs) / 1000, double(edgesUs[i] - startedUs) / 1000,
            double(toleranceUs) / 1000)
            << "edge " << i << " (ms from the start asked)";
    }
    // From the start asked to the stop, no longer and no shorter.
    EXPECT_NEAR(double(loud.size()) * blockMs, double(stopUs - startedUs) / 1000, double(toleranceUs) / 1000);
}

class SoundNarrationKeepsItsStartTest : public tandrel::test::PulseAudioToneFixture
{
};

TEST_F(SoundNarrationKeepsItsStartTest, EachEdgeOfTheToneStandsWhereItWasSampled)
{
    checkEdges(audio.environment(), [&](const QStringList &arguments) { return audio.pactl(arguments); });
}

TEST(SoundNarrationKeepsItsStartOnPipeWire, EachEdgeOfTheToneStandsWhereItWasSampled)
{
    for (const char *program : { "pipewire", "wireplumber", "pipewire-pulse", "sox", "paplay" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            FAIL() << program << " is not installed (scripts/install-deps.sh installs it)";
    }
    if (tandrel::test::PulseAudioServer::startedInThisProcess() > 0)
        GTEST_SKIP() << "a sound server was already started in this process";
    tandrel::test::PipeWireServer server;
    // Before Qt first looks for a sound server.
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("sox"),
                  { "-n", "-r", "48000", "-c", "2", tone, "synth", "60", "sine", "440", "vol", "0.5" }),
        0);
    QProcess player;
    player.setProcessEnvironment(server.environment());
    player.setStandardInputFile(QProcess::nullDevice());
    player.start(QStringLiteral("paplay"), { QStringLiteral("-d"), QStringLiteral("test_sink"), tone });
    ASSERT_TRUE(player.waitForStarted(10000));
    checkEdges(server.environment(), [&](const QStringList &arguments) { return server.pactl(arguments); });
    tandrel::test::endProcess(player);
}

} // namespace
