#include "Capture/CaptureCoordinator.h"
#include "Platform/PocketSphinxTranscriber.h"
#include "Platform/QtVoiceRecorder.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/PipeWireServer.h"
#include "Support/SpeechAudio.h"
#include "Support/TempLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// A narrated capture on Debian's PipeWire (pipewire-pulse speaks the sound
// server's protocol, wireplumber links the streams), not only on PulseAudio:
// the real microphone recorder and transcriber hear speech played into the
// private server's sink, and the narration reaches the event log.
namespace {

using namespace tandrel::test;

constexpr int kWaitMs = 120000;

TEST(SoundServerOnPipeWire, ANarratedCaptureIsRecordedAndTranscribed)
{
    for (const char *program : { "pipewire", "wireplumber", "pipewire-pulse" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            FAIL() << program << " is not installed (scripts/install-deps.sh installs it)";
    }
    if (!PocketSphinxTranscriber::isModelInstalled())
        FAIL() << "pocketsphinx-en-us is not installed (scripts/install-deps.sh installs it)";
    PipeWireServer server;
    // Before Qt first looks for a sound server.
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    QString info;
    ASSERT_TRUE(server.pactl({ QStringLiteral("info") }, &info));
    ASSERT_TRUE(info.contains(QStringLiteral("on PipeWire"))) << info.toStdString();

    TempLibrary library;
    CaptureFakes fakes;
    PocketSphinxTranscriber::Settings settings;
    settings.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    CaptureSources sources = fakes.sources();
    sources.microphone = std::make_unique<QtVoiceRecorder>(std::make_shared<PocketSphinxTranscriber>(settings));
    auto *documents = new FakeSessionDocumentBuilders;
    CaptureCoordinator coordinator(std::move(sources), std::unique_ptr<SessionDocumentBuilders>(documents));
    QStringList statuses;
    QObject::connect(&coordinator, &CaptureCoordinator::lastEventDescriptionChanged, &coordinator,
        [&] { statuses << coordinator.lastEventDescription(); });
    QTemporaryDir audio;
    const QString speech = SpeechAudio::goForward(audio.path(), QStringLiteral("go.wav"), 48000, 2, 0.3, 0.5);
    ASSERT_FALSE(speech.isEmpty());

    coordinator.startCaptureGeneric(SessionKind::feedback, BrowserMode::uxUI);
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }, kWaitMs));
    spinEventLoop();
    const Session session = coordinator.currentSession().value_or(Session {});
    ASSERT_FALSE(session.id.isEmpty());
    EXPECT_TRUE(coordinator.voice().isRecording()) << statuses.join('\n').toStdString();
    const QString narration = session.filePath(QStringLiteral("narration/narration.caf"));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(narration).size() > 4096; }, kWaitMs))
        << "no audio reached " << narration.toStdString() << "\n"
        << server.log().toStdString();
    ASSERT_TRUE(server.play(speech));

    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, kWaitMs));

    QStringList transcripts;
    QFile events(session.eventsPath());
    ASSERT_TRUE(events.open(QIODevice::ReadOnly));
    for (const QByteArray &line : events.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value(QStringLiteral("kind")).toString() == QStringLiteral("voice_note"))
            transcripts << event.value(QStringLiteral("note")).toString();
    }
    ASSERT_EQ(transcripts.size(), 1);
    EXPECT_TRUE(transcripts[0].contains(QStringLiteral("forward ten meters"))) << transcripts[0].toStdString();
    EXPECT_EQ(documents->lastTranscript, transcripts[0]);
}

} // namespace
