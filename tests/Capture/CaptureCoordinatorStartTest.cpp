#include "Support/Capture/CoordinatorFixture.h"

#include "Library/SessionStore.h"

#include <QDir>
#include <QFile>

using namespace tandrel::test;

namespace {

// The sound server's states in the one wording of banner, sheet and alerts.
const QString kNoServer = QStringLiteral(
    "No sound server is running: start PulseAudio or PipeWire, and Tandrel says at once whether it can record "
    "from it.");
const QString kServerCameLate = QStringLiteral(
    "The sound server running now started after Tandrel looked for one, and Tandrel records only from the "
    "server it found then: quit and open Tandrel again to record from this one.");
const QString kNoMicrophone = QStringLiteral(
    "The sound server offers no microphone: connect one, or turn an input device on in your desktop's sound "
    "settings.");

int sessionFolders()
{
    return QDir(SessionStore::sessionsRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

using CaptureCoordinatorStartTest = CoordinatorFixture;

TEST_F(CaptureCoordinatorStartTest, RequestsWhileCountingDownAreRefusedSilently)
{
    fakes.countdown->hold = true;
    fakes.microphone->authorization = MicrophoneAuthorization::denied;
    coordinator->startCaptureGeneric(SessionKind::feedback, BrowserMode::uxUI);
    EXPECT_EQ(coordinator->lastEventDescription(),
        QStringLiteral("Review Brief capture started without narration"));
    statuses.clear();

    coordinator->start(RecordingTarget::standalone());
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    coordinator->startCaptureGeneric(SessionKind::feedback, BrowserMode::debug);
    EXPECT_TRUE(statuses.isEmpty()) << "a refused start reports nothing: "
                                    << statuses.join(" | ").toStdString();
    EXPECT_EQ(coordinator->pendingDefaultBrowserMode(), BrowserMode::uxUI);
    EXPECT_EQ(fakes.countdown->runs, 1);

    fakes.countdown->finish(RecordingCountdownResult::skipped);
    const Session session = waitForRecording();
    EXPECT_EQ(session.kind, SessionKind::feedback);
    QFile mode(session.filePath(QStringLiteral("browser/mode.txt")));
    ASSERT_TRUE(mode.open(QIODevice::ReadOnly));
    EXPECT_EQ(mode.readAll(), QByteArray("ux-ui"));
    EXPECT_FALSE(coordinator->pendingDefaultBrowserMode());
}

TEST_F(CaptureCoordinatorStartTest, CancelledCountdownsStartNothing)
{
    fakes.countdown->result = RecordingCountdownResult::cancelled;
    coordinator->start(RecordingTarget::standalone());
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isCountingDown(); }));
    EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("recording cancelled"));
    EXPECT_EQ(sessionFolders(), 0);

    fakes.countdown->hold = true;
    coordinator->start(RecordingTarget::standalone());
    EXPECT_TRUE(coordinator->isCountingDown());
    coordinator->cancelPendingStart();
    EXPECT_FALSE(coordinator->isCountingDown());
    fakes.countdown->finish(RecordingCountdownResult::completed);
    spinEventLoop();
    EXPECT_FALSE(coordinator->isRecording());
    EXPECT_EQ(sessionFolders(), 0);
}

TEST_F(CaptureCoordinatorStartTest, OnlyNonWorkflowCapturesClearAnOldOutputFailure)
{
    documents->sopFailure = QStringLiteral("broken");
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    waitForRecording();
    stopAndWait();
    ASSERT_TRUE(coordinator->lastOutputFailure());

    coordinator->start(RecordingTarget::standalone());
    waitForRecording();
    EXPECT_TRUE(coordinator->lastOutputFailure()) << "a workflow capture keeps it";
    stopAndWait();
    EXPECT_TRUE(coordinator->lastOutputFailure());

    documents->sopFailure.reset();
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    waitForRecording();
    EXPECT_FALSE(coordinator->lastOutputFailure());
}

TEST_F(CaptureCoordinatorStartTest, RefusedInputListenerUndoesReviewCapturesButNotWorkflows)
{
    fakes.input->refuses = true;
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isCountingDown(); }));
    spinEventLoop();
    EXPECT_FALSE(coordinator->isRecording());
    EXPECT_EQ(coordinator->lastEventDescription(),
        QStringLiteral("capture needs click/key capture; check Input Monitoring and Accessibility"));
    EXPECT_EQ(sessionFolders(), 0);
    EXPECT_TRUE(fakes.microphone->calls.contains(QStringLiteral("cancel")));
    EXPECT_TRUE(fakes.screen->calls.isEmpty());

    coordinator->start(RecordingTarget::standalone());
    const Session session = waitForRecording();
    EXPECT_TRUE(statuses.contains(
        QStringLiteral("recording without click/key capture; check Input Monitoring and Accessibility")));
    stopAndWait();
    EXPECT_EQ(kinds(eventLines(session)).last(), QStringLiteral("stop"));
}

TEST_F(CaptureCoordinatorStartTest, ScreenRecorderRefusalUndoesTheCapture)
{
    fakes.screen->startMode = FakeScreenCaptureSource::StartMode::fail;
    coordinator->startCaptureGeneric(SessionKind::feedback, BrowserMode::uxUI);
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isCountingDown(); }));
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording(); }));
    spinEventLoop();
    EXPECT_EQ(coordinator->lastEventDescription(),
        QStringLiteral("recording failed to start screen capture: Screen recording is not permitted"));
    EXPECT_EQ(sessionFolders(), 0);
    EXPECT_FALSE(coordinator->currentSession());
    EXPECT_FALSE(coordinator->isPrivacyMaskActive());
    EXPECT_FALSE(fakes.input->running);
    EXPECT_FALSE(fakes.activeApp->running);
    EXPECT_FALSE(fakes.microphone->isRecording()) << "narration is cancelled with the capture";
    EXPECT_TRUE(fakes.browser->calls.filter(QStringLiteral("seal ")).size() == 1);
}

TEST_F(CaptureCoordinatorStartTest, MicrophoneDecidesNarrationOfGenericCaptures)
{
    struct Case
    {
        MicrophoneAuthorization authorization;
        bool grants;
        bool narrated;
        QString status;
    };
    const Case cases[] = {
        { MicrophoneAuthorization::authorized, true, true, {} },
        { MicrophoneAuthorization::denied, true, false,
            QStringLiteral("SOP capture started without narration") },
        { MicrophoneAuthorization::unknown, true, false,
            QStringLiteral("SOP capture started without narration") },
        { MicrophoneAuthorization::notDetermined, true, true, {} },
        { MicrophoneAuthorization::notDetermined, false, false,
            QStringLiteral("SOP capture started without narration") },
    };
    for (const auto &c : cases) {
        fakes.microphone->authorization = c.authorization;
        fakes.microphone->grantsOnRequest = c.grants;
        fakes.microphone->calls.clear();
        statuses.clear();
        coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
        const Session session = waitForRecording();
        EXPECT_EQ(fakes.microphone->calls.contains(QStringLiteral("start narration")), c.narrated);
        EXPECT_EQ(QFile::exists(session.filePath(QStringLiteral("narration/narration.caf"))), c.narrated);
        if (!c.status.isEmpty()) {
            EXPECT_TRUE(statuses.contains(c.status));
        }
        EXPECT_EQ(
            fakes.screen->calls.last(), c.narrated ? QStringLiteral("start+mic") : QStringLiteral("start"));
        stopAndWait();
    }
}

TEST_F(CaptureCoordinatorStartTest, RecordPlusNarrationNeedsTheMicrophone)
{
    // Every refusal names why from the sound server as it is at the press, and
    // goes to the alert (startFailed), not only the capture's status; a list
    // of inputs that outlived its server does not start a narration either.
    const QString needs = QStringLiteral("Record + Narration needs a microphone. ");
    struct Refused
    {
        MicrophoneAuthorization authorization;
        SoundServerState server;
        QString says;
    };
    const Refused refusals[] = {
        { MicrophoneAuthorization::denied, SoundServerState::running, kNoMicrophone },
        { MicrophoneAuthorization::denied, SoundServerState::none,
kNoServer },
        { MicrophoneAuthorization::denied, SoundServerState::startedAfterTandrel,
kServerCameLate },
        { MicrophoneAuthorization::authorized, SoundServerState::startedAfterTandrel,
kServerCameLate },
        { MicrophoneAuthorization::authorized, SoundServerState::none,
kNoServer },
    };
    QStringList failures;
    QObject::connect(coordinator.get(), &CaptureCoordinator::startFailed, coordinator.get(),
        [&](const QString &why) { failures << why; });
    for (const Refused &one : refusals) {
        fakes.microphone->authorization = one.authorization;
        fakes.microphone->soundServer = one.server;
        failures.clear();
        coordinator->startWithNarration(RecordingTarget::standalone());
        EXPECT_EQ(coordinator->lastEventDescription(), needs + one.says);
        EXPECT_EQ(failures, QStringList { needs + one.says });
        EXPECT_FALSE(coordinator->isCountingDown());
    }
    fakes.microphone->soundServer = SoundServerState::running;

    fakes.microphone->authorization = MicrophoneAuthorization::unknown;
    coordinator->startWithNarration(RecordingTarget::standalone());
    EXPECT_EQ(coordinator->lastEventDescription(),
        QStringLiteral("microphone permission status is unknown; open Permissions from the toolbar"));

    fakes.microphone->authorization = MicrophoneAuthorization::notDetermined;
    fakes.microphone->grantsOnRequest = false;
    coordinator->startWithNarration(RecordingTarget::standalone());
    EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("requesting microphone permission..."));
    ASSERT_TRUE(waitUntil([&] { return statuses.last().startsWith(QStringLiteral("Record + Narration")); }));
    EXPECT_FALSE(coordinator->isCountingDown());

    fakes.microphone->grantsOnRequest = true;
    coordinator->startWithNarration(RecordingTarget::standalone());
    const Session session = waitForRecording();
    ASSERT_TRUE(waitUntil([&] { return fakes.microphone->isRecording(); }));
    EXPECT_TRUE(QFile::exists(session.filePath(QStringLiteral("voice/note-001.caf"))));
    EXPECT_EQ(fakes.screen->calls.last(), QStringLiteral("start+mic"));
    stopAndWait();
    const auto lines = eventLines(session);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(
        lines[lines.size() - 2].value(QStringLiteral("meta")).toObject().value(QStringLiteral("audioFile")),
        QStringLiteral("voice/note-001.caf"));
    EXPECT_FALSE(QFile::exists(session.filePath(QStringLiteral("narration/segments.json"))));
}

TEST_F(CaptureCoordinatorStartTest, NarratedWorkflowWhoseStartFailsRunsNoVoiceNote)
{
    fakes.screen->startMode = FakeScreenCaptureSource::StartMode::hold;
    coordinator->startWithNarration(RecordingTarget::standalone());
    const Session session = waitForRecording();
    ASSERT_TRUE(fakes.microphone->isRecording()) << "the note begins with the capture";
    fakes.screen->failStart();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording(); }));
    EXPECT_FALSE(fakes.microphone->isRecording());
    EXPECT_FALSE(QDir(session.folder).exists());
}

TEST_F(CaptureCoordinatorStartTest, UndoingAnotherSessionChangesNothing)
{
    coordinator->start(RecordingTarget::standalone());
    const Session session = waitForRecording();
    Session other = session;
    other.id = QStringLiteral("20250101-000000-00000000");
    CaptureCoordinatorTestPeer(*coordinator).failCurrentStart(other, QStringLiteral("nope"));
    EXPECT_TRUE(coordinator->isRecording());
    EXPECT_TRUE(QDir(session.folder).exists());
    EXPECT_NE(coordinator->lastEventDescription(), QStringLiteral("nope"));
}

// The press found a microphone, but after the countdown there is none (the
// sound server went, or came back as one Tandrel cannot reach; the microphone
// was unplugged; it would not open): every capture kind that was to narrate
// says so where the person looks (narrationFailed, which the shell shows as
// an alert), in the banner's words, and goes on recording without narration.
TEST_F(CaptureCoordinatorStartTest, ANarrationThatCannotStartAfterTheCountdownIsShown)
{
    struct Kind
    {
        const char *name;
        std::function<void()> press;
        SessionKind kind;
    };
    const Kind kinds[] = {
        { "Record + Narration", [&] { coordinator->startWithNarration(RecordingTarget::standalone()); },
            SessionKind::workflow },
        { "Create SOP", [&] { coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt); }, SessionKind::sop },
        { "Design Review", [&] { coordinator->startCaptureGeneric(SessionKind::feedback, BrowserMode::uxUI); },
            SessionKind::feedback },
    };
    struct Failure
    {
        const char *name;
        std::function<void()> happen;
        QString why;
    };
    const Failure failures[] = {
        { "the server went", [&] { fakes.microphone->soundServer = SoundServerState::none; }, kNoServer },
        { "a server came back late", [&] { fakes.microphone->soundServer = SoundServerState::startedAfterTandrel; },
            kServerCameLate },
        { "the microphone was unplugged",
            [&] { fakes.microphone->authorization = MicrophoneAuthorization::denied; }, kNoMicrophone },
        { "the microphone would not open", [&] { fakes.microphone->failsToStart = true; },
            QStringLiteral("The microphone did not start: No microphone.") },
    };
    QStringList told;
    QObject::connect(coordinator.get(), &CaptureCoordinator::narrationFailed, coordinator.get(),
        [&](const QString &why) { told << why; });
    QStringList refused;
    QObject::connect(coordinator.get(), &CaptureCoordinator::startFailed, coordinator.get(),
        [&](const QString &why) { refused << why; });
    for (const Kind &kind : kinds) {
        for (const Failure &failure : failures) {
            SCOPED_TRACE(std::string(kind.name) + ", " + failure.name);
            fakes.microphone->soundServer = SoundServerState::running;
            fakes.microphone->authorization = MicrophoneAuthorization::authorized;
            fakes.microphone->failsToStart = false;
            fakes.microphone->calls.clear();
            told.clear();
            fakes.countdown->hold = true;
            kind.press();
            ASSERT_TRUE(coordinator->isCountingDown());
            failure.happen();
            fakes.countdown->finish(RecordingCountdownResult::completed);
            const Session session = waitForRecording();
            EXPECT_EQ(session.kind, kind.kind);
            EXPECT_EQ(told, QStringList { failure.why });
            // The status line says it too, until the screen's own news follows.
            EXPECT_TRUE(statuses.contains(QStringLiteral("recording without narration: ") + failure.why))
                << statuses.join(" | ").toStdString();
            EXPECT_FALSE(fakes.microphone->isRecording());
            EXPECT_TRUE(coordinator->isRecording());
            stopAndWait();
        }
    }
    EXPECT_TRUE(refused.isEmpty()) << refused.join(" | ").toStdString();
    fakes.microphone->failsToStart = false;
}
