#include "Support/Capture/WaitUntil.h"
#include "Platform/QtVoiceRecorder.h"
#include "Core/TandrelError.h"
#include "Platform/PocketSphinxTranscriber.h"
#include "Platform/TranscriptSidecar.h"
#include "Platform/TranscriptionStatus.h"
#include "Support/PulseAudioServer.h"
#include "Support/SharedMicrophoneTest.h"
#include "Support/SpeechAudio.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

namespace SpeechAudio = tandrel::test::SpeechAudio;
using tandrel::test::PulseAudioServer;

constexpr int kWaitMs = 120000;

double cafDurationSeconds(const QString &path, int *sampleRate = nullptr)
{
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return -1;
    avformat_find_stream_info(context, nullptr);
    const AVStream *stream = context->streams[0];
    const double seconds
        = stream->duration == AV_NOPTS_VALUE ? -1 : stream->duration * av_q2d(stream->time_base);
    if (sampleRate)
        *sampleRate = stream->codecpar->sample_rate;
    const bool isCaf = QLatin1String(context->iformat->name) == QLatin1String("caf");
    avformat_close_input(&context);
    return isCaf ? seconds : -2;
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

// The microphone is a PulseAudio server of this test process's own; it is up
// before anything here asks Qt for audio devices.
class QtVoiceRecorderTest : public tandrel::test::SharedMicrophoneTest
{
protected:
    void SetUp() override
    {
        SharedMicrophoneTest::SetUp();
        if (!ready())
            return;
        m_recorder = std::make_unique<QtVoiceRecorder>(usEnglishTranscriber());
        m_session = m_dir.filePath(QStringLiteral("session"));
        QDir().mkpath(m_session);
    }

    void TearDown() override
    {
        if (m_recorder)
            m_recorder->cancel();
    }

    // Waits until the input has delivered audio into the file.
    void waitForAudio(const QString &path)
    {
        const qint64 headerSize = QFileInfo(path).size();
        ASSERT_TRUE(tandrel::test::waitUntil([&] { return QFileInfo(path).size() > headerSize; }, kWaitMs))
            << "no audio reached " << path.toStdString();
    }

    std::optional<VoiceRecordingResult> finish(QFuture<std::optional<VoiceRecordingResult>> future)
    {
        EXPECT_TRUE(tandrel::test::waitUntil([&] { return future.isFinished(); }, kWaitMs));
        return future.isFinished() ? future.result() : std::nullopt;
    }

    QString speech48k(const QString &name)
    {
        return SpeechAudio::goForward(m_dir.path(), name, 48000, 2, 0.3, 0.5);
    }

    QTemporaryDir m_dir;
    QString m_session;
    std::unique_ptr<QtVoiceRecorder> m_recorder;
};

TEST_F(QtVoiceRecorderTest, recordsAVoiceNoteAndTranscribesIt)
{
    EXPECT_TRUE(m_recorder->requestMic().result());
    EXPECT_EQ(m_recorder->authorizationStatus(), MicrophoneAuthorization::authorized);
    const QString wav = speech48k(QStringLiteral("go.wav"));
    ASSERT_FALSE(wav.isEmpty());

    QElapsedTimer recording;
    recording.start();
    const QString path = m_recorder->start(m_session, QStringLiteral("voice"), std::nullopt);
    EXPECT_EQ(path, m_session + QStringLiteral("/voice/note-001.caf"));
    EXPECT_TRUE(m_recorder->isRecording());
    waitForAudio(path);
    ASSERT_TRUE(s_server->play(wav));

    QList<int> progress;
    QObject::connect(m_recorder.get(), &MicrophoneInput::transcriptionProgress,
        [&progress](int percent) { progress << percent; });
    auto future = m_recorder->stop();
    const double recordedSeconds = recording.elapsed() / 1000.0;
    EXPECT_FALSE(m_recorder->isRecording());
    const auto result = finish(future);
    ASSERT_TRUE(result.has_value());
    // The pass's progress reaches the recorder's signal, the one the capture's status line follows.
    EXPECT_TRUE(tandrel::test::waitUntil([&progress] { return progress.contains(100); }, kWaitMs));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    EXPECT_EQ(result->audioPath, path);
    EXPECT_TRUE(result->transcript.contains(QStringLiteral("forward ten meters")))
        << result->transcript.toStdString();
    ASSERT_FALSE(result->timedSegments.isEmpty());
    int sampleRate = 0;
    const double seconds = cafDurationSeconds(path, &sampleRate);
    // However long the silence after the speech, the whole recording was read.
    EXPECT_GT(seconds, 0.0);
    EXPECT_EQ(result->status, TranscriptionStatus::completed());
    EXPECT_EQ(m_recorder->lastTranscript(), result->transcript);
    EXPECT_EQ(m_recorder->lastTranscriptionStatus(), result->status);
    EXPECT_EQ(readText(m_session + QStringLiteral("/voice/note-001.txt")),
        TranscriptSidecar::text({ result->transcript, result->status, {} }));

    EXPECT_EQ(sampleRate, 48000); // the input's own rate, not resampled
    EXPECT_GE(seconds, SpeechAudio::durationSeconds(wav) - 0.1);
    EXPECT_LE(seconds, recordedSeconds + 0.5);
    const double end = result->timedSegments.last().timestamp + result->timedSegments.last().duration;
    EXPECT_LE(end, seconds);
}

TEST_F(QtVoiceRecorderTest, aSecondStartFailsAndTheFirstRecordingGoesOn)
{
    const QString path
        = m_recorder->start(m_session, QStringLiteral("narration"), QStringLiteral("narration.caf"));
    waitForAudio(path);
    try {
        m_recorder->start(m_session, QStringLiteral("voice"), std::nullopt);
        FAIL() << "a second recording started";
    } catch (const DomainError &error) {
        EXPECT_EQ(error.domain(), QStringLiteral("Tandrel.Voice"));
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.description(), QStringLiteral("Already recording"));
    }
    EXPECT_TRUE(m_recorder->isRecording());
    EXPECT_FALSE(QDir(m_session + QStringLiteral("/voice")).exists());
    const qint64 sizeAfterRefusal = QFileInfo(path).size();
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return QFileInfo(path).size() > sizeAfterRefusal; }, kWaitMs));

    const auto result = finish(m_recorder->stop());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->audioPath, path);
}

// A second narration replaces the first, audio and transcript; silence gives
// the "no text" status and the audio-only transcript file.
TEST_F(QtVoiceRecorderTest, aNewNarrationReplacesTheOldOneAndSilenceHasNoText)
{
    const QString wav = speech48k(QStringLiteral("go.wav"));
    const QString path
        = m_recorder->start(m_session, QStringLiteral("narration"), QStringLiteral("narration.caf"));
    waitForAudio(path);
    ASSERT_TRUE(s_server->play(wav));
    const auto first = finish(m_recorder->stop());
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->transcript.isEmpty());

    ASSERT_EQ(
        m_recorder->start(m_session, QStringLiteral("narration"), QStringLiteral("narration.caf")), path);
    EXPECT_FALSE(QFile::exists(m_session + QStringLiteral("/narration/narration.txt")));
    waitForAudio(path);
    QTest::qWait(1500); // clock: a second and a half of silence is recorded
    const auto second = finish(m_recorder->stop());
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->transcript.isEmpty());
    EXPECT_TRUE(second->timedSegments.isEmpty());
    EXPECT_EQ(second->status, QStringLiteral("Speech recognition finished but returned no text."));
    EXPECT_EQ(readText(m_session + QStringLiteral("/narration/narration.txt")),
        QStringLiteral("(audio only - no transcript)\n\nSpeech recognition finished but returned no text."));
    EXPECT_EQ(QDir(m_session + QStringLiteral("/narration")).entryList(QDir::Files),
        (QStringList { QStringLiteral("narration.caf"), QStringLiteral("narration.txt") }));
    EXPECT_LT(cafDurationSeconds(path), SpeechAudio::durationSeconds(wav) + 5.0);
}

TEST_F(QtVoiceRecorderTest, cancelKeepsTheAudioAndSkipsTranscription)
{
    const QString voice = m_session + QStringLiteral("/voice");
    const QString first = m_recorder->start(m_session, QStringLiteral("voice"), std::nullopt);
    waitForAudio(first);
    m_recorder->cancel();
    EXPECT_FALSE(m_recorder->isRecording());
    EXPECT_GT(cafDurationSeconds(first), 0.0);
    EXPECT_FALSE(QFile::exists(voice + QStringLiteral("/note-001.txt")));
    auto none = m_recorder->stop();
    EXPECT_TRUE(none.isFinished());
    EXPECT_FALSE(none.result().has_value());

    // Transcript files do not count towards the numbering.
    QFile stray(voice + QStringLiteral("/note-009.txt"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    EXPECT_EQ(m_recorder->start(m_session, QStringLiteral("voice"), std::nullopt),
        voice + QStringLiteral("/note-002.caf"));
    m_recorder->cancel();
    EXPECT_EQ(m_recorder->start(m_session, QStringLiteral("voice"), std::nullopt),
        voice + QStringLiteral("/note-003.caf"));
    m_recorder->cancel();
}

TEST_F(QtVoiceRecorderTest, aNewRecordingMayStartWhileTheLastIsTranscribed)
{
    const QString first = m_recorder->start(m_session, QStringLiteral("voice"), std::nullopt);
    waitForAudio(first);
    auto transcribing = m_recorder->stop();
    EXPECT_FALSE(m_recorder->isRecording());
    auto second = m_recorder->stop();
    EXPECT_TRUE(second.isFinished());
    EXPECT_FALSE(second.result().has_value());

    const QString next = m_recorder->start(m_session, QStringLiteral("voice"), std::nullopt);
    EXPECT_EQ(next, m_session + QStringLiteral("/voice/note-002.caf"));
    EXPECT_TRUE(m_recorder->isRecording());
    const auto result = finish(transcribing);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->audioPath, first);
    EXPECT_TRUE(m_recorder->isRecording());
    m_recorder->cancel();
}

// The input is read on the main thread: a stall there must cost no audio, or
// every later narration time would shift.
TEST_F(QtVoiceRecorderTest, aBusyMainThreadLosesNoAudio)
{
    const QString path = m_recorder->start(m_session, QStringLiteral("voice"), std::nullopt);
    waitForAudio(path);
    QThread::sleep(4); // clock: the stalled main thread is the behaviour
    QTest::qWait(300); // clock: reads after the stall; the length asked below is the state
    m_recorder->cancel();
    EXPECT_GE(cafDurationSeconds(path), 4.0);
}

TEST_F(QtVoiceRecorderTest, aFolderThatCannotBeMadeIsAFileError)
{
    QFile blocker(m_session + QStringLiteral("/voice"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(m_recorder->start(m_session, QStringLiteral("voice"), std::nullopt), FileError);
    EXPECT_FALSE(m_recorder->isRecording());
}

// A sound server whose only source is a monitor, which Qt does not list:
// no microphone at all.
class QtVoiceRecorderWithoutMicrophoneTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (PulseAudioServer::startedInThisProcess() > 0)
            return;
        s_server = new PulseAudioServer;
        s_started = s_server->start(PulseAudioServer::Microphone::absent);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        if (!s_server)
            GTEST_SKIP() << "Qt already talks to another test server in this process";
        ASSERT_TRUE(s_started) << s_server->error().toStdString();
    }

    static PulseAudioServer *s_server;
    static bool s_started;
};

PulseAudioServer *QtVoiceRecorderWithoutMicrophoneTest::s_server = nullptr;
bool QtVoiceRecorderWithoutMicrophoneTest::s_started = false;

TEST_F(QtVoiceRecorderWithoutMicrophoneTest, refusesToStartAndSaysSo)
{
    QTemporaryDir dir;
    QtVoiceRecorder recorder(std::make_shared<PocketSphinxTranscriber>());
    EXPECT_FALSE(recorder.requestMic().result());
    EXPECT_EQ(recorder.authorizationStatus(), MicrophoneAuthorization::denied);
    try {
        recorder.start(dir.path(), QStringLiteral("voice"), std::nullopt);
        FAIL() << "recorded without a microphone";
    } catch (const DomainError &error) {
        EXPECT_EQ(error.domain(), QStringLiteral("Tandrel.Voice"));
        EXPECT_EQ(error.code(), QtVoiceRecorder::kNoMicrophone);
    }
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("voice"))).isEmpty());
    EXPECT_FALSE(recorder.stop().result().has_value());
}

TEST(QtVoiceRecorderNaming, notesAreNumberedAfterTheCafFilesWithoutOverwriting)
{
    QTemporaryDir dir;
    EXPECT_EQ(QtVoiceRecorder::nextNoteName(dir.path()), QStringLiteral("note-001.caf"));
    EXPECT_EQ(QtVoiceRecorder::nextNoteName(dir.filePath(QStringLiteral("missing"))),
        QStringLiteral("note-001.caf"));
    for (const char *name : { "note-001.caf", "note-001.txt", "note-003.caf" }) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Two .caf files would make this note-003, which exists: the next free number wins.
    EXPECT_EQ(QtVoiceRecorder::nextNoteName(dir.path()), QStringLiteral("note-004.caf"));
}

} // namespace
