#include "Capture/CaptureCoordinator.h"
#include "Platform/PocketSphinxTranscriber.h"
#include "Platform/QtVoiceRecorder.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/PulseAudioServer.h"
#include "Support/SharedMicrophoneTest.h"
#include "Support/SpeechAudio.h"
#include "Support/TempLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// The capture coordinator with the real microphone recorder and transcriber
// (a private sound server's virtual microphone) and scripted other sources:
// narration and voice notes end up in the event log, as files and as the
// narration's timed pieces.
namespace {

using namespace tandrel::test;

constexpr int kWaitMs = 120000;

class MicrophoneCaptureTest : public SharedMicrophoneTest
{
protected:
    void SetUp() override
    {
        SharedMicrophoneTest::SetUp();
        if (!ready())
            return;
        CaptureSources sources = fakes.sources();
        sources.microphone
            = std::make_unique<QtVoiceRecorder>(usEnglishTranscriber());
        documents = new FakeSessionDocumentBuilders;
        coordinator = std::make_unique<CaptureCoordinator>(
            std::move(sources), std::unique_ptr<SessionDocumentBuilders>(documents));
        QObject::connect(coordinator.get(), &CaptureCoordinator::lastEventDescriptionChanged,
            coordinator.get(), [this] { statuses << coordinator->lastEventDescription(); });
        speech = SpeechAudio::goForward(m_audio.path(), QStringLiteral("go.wav"), 48000, 2, 0.3, 0.5);
        ASSERT_FALSE(speech.isEmpty());
    }

    Session waitForRecording()
    {
        EXPECT_TRUE(waitUntil([&] { return coordinator->isRecording(); }, kWaitMs));
        spinEventLoop();
        return coordinator->currentSession().value_or(Session {});
    }

    void waitForAudio(const QString &path)
    {
        EXPECT_TRUE(waitUntil([&] { return QFileInfo(path).size() > 4096; }, kWaitMs))
            << "no audio reached " << path.toStdString();
    }

    void stopAndWait()
    {
        coordinator->stop();
        EXPECT_TRUE(
            waitUntil([&] { return !coordinator->isRecording() && !coordinator->isStopping(); }, kWaitMs));
    }

    static QList<QJsonObject> voiceNotes(const Session &session)
    {
        QList<QJsonObject> notes;
        QFile file(session.eventsPath());
        if (!file.open(QIODevice::ReadOnly))
            return notes;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value(QStringLiteral("kind")).toString() == QStringLiteral("voice_note"))
                notes << event;
        }
        return notes;
    }

    static QString readText(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                              : QStringLiteral("<missing>");
    }

    QTemporaryDir m_audio;
    QString speech;
    TempLibrary library;
    CaptureFakes fakes;
    FakeSessionDocumentBuilders *documents = nullptr;
    std::unique_ptr<CaptureCoordinator> coordinator;
    QStringList statuses;
};

TEST_F(MicrophoneCaptureTest, reviewCaptureNarrationIsTranscribedIntoTheLogAndTheSegments)
{
    coordinator->startCaptureGeneric(SessionKind::feedback, BrowserMode::uxUI);
    const Session session = waitForRecording();
    ASSERT_FALSE(session.id.isEmpty());
    EXPECT_TRUE(coordinator->voice().isRecording());
    const QString narration = session.filePath(QStringLiteral("narration/narration.caf"));
    waitForAudio(narration);
    ASSERT_TRUE(s_server->play(speech));

    stopAndWait();
    EXPECT_FALSE(coordinator->voice().isRecording());

    const QList<QJsonObject> notes = voiceNotes(session);
    ASSERT_EQ(notes.size(), 1);
    const QString transcript = notes[0].value(QStringLiteral("note")).toString();
    EXPECT_TRUE(transcript.contains(QStringLiteral("forward ten meters"))) << transcript.toStdString();
    const QJsonObject meta = notes[0].value(QStringLiteral("meta")).toObject();
    EXPECT_EQ(meta.value(QStringLiteral("audioFile")).toString(), QStringLiteral("narration/narration.caf"));
    EXPECT_EQ(meta.value(QStringLiteral("mode")).toString(), QStringLiteral("feedback"));
    EXPECT_FALSE(meta.value(QStringLiteral("transcriptionStatus")).toString().isEmpty());
    EXPECT_TRUE(readText(session.filePath(QStringLiteral("narration/narration.txt"))).startsWith(transcript));

    EXPECT_EQ(documents->lastTranscript, transcript);
    ASSERT_FALSE(documents->lastSegments.isEmpty());
    EXPECT_GT(documents->lastNarrationStartedAt, 0.0);
    EXPECT_GT(documents->lastSegments.first().timestamp, 0.0);
}

TEST_F(MicrophoneCaptureTest, voiceNotesOnTheHotKeyDuringAWorkflowCapture)
{
    coordinator->start(RecordingTarget::standalone());
    const Session session = waitForRecording();
    ASSERT_FALSE(session.id.isEmpty());
    EXPECT_FALSE(coordinator->voice().isRecording()) << "a plain workflow capture records no narration";

    coordinator->toggleVoiceNote();
    ASSERT_TRUE(coordinator->voice().isRecording()) << coordinator->lastEventDescription().toStdString();
    const QString note = session.filePath(QStringLiteral("voice/note-001.caf"));
    waitForAudio(note);
    ASSERT_TRUE(s_server->play(speech));
    coordinator->toggleVoiceNote();
    EXPECT_FALSE(coordinator->voice().isRecording());
    EXPECT_TRUE(waitUntil([&] { return !voiceNotes(session).isEmpty(); }, kWaitMs));

    stopAndWait();
    const QList<QJsonObject> notes = voiceNotes(session);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(
        notes[0].value(QStringLiteral("note")).toString().contains(QStringLiteral("forward ten meters")))
        << notes[0].value(QStringLiteral("note")).toString().toStdString();
    EXPECT_EQ(notes[0].value(QStringLiteral("meta")).toObject().value(QStringLiteral("audioFile")).toString(),
        QStringLiteral("voice/note-001.caf"));
    EXPECT_TRUE(QFile::exists(session.filePath(QStringLiteral("voice/note-001.txt"))));
}

} // namespace
