#include "Support/Capture/CoordinatorFixture.h"
#include "Support/Capture/FakeWebPageSnapshotSource.h"

#include "Capture/ClickScreenshotRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <sys/stat.h>

using namespace tandrel::test;

namespace {

FocusSnapshot secureField(const QString &app)
{
    FocusSnapshot focus;
    focus.app = app;
    focus.window = QStringLiteral("Sign in");
    focus.ax = FocusedElement { QStringLiteral("password text"), QStringLiteral("Password"), true };
    focus.shouldRedactKeys = true;
    return focus;
}

FocusSnapshot plainField(const QString &app)
{
    FocusSnapshot focus;
    focus.app = app;
    focus.window = QStringLiteral("Sign in");
    focus.ax = FocusedElement { QStringLiteral("text"), QStringLiteral("User"), false };
    return focus;
}

} // namespace

using CaptureCoordinatorEvidenceTest = CoordinatorFixture;

TEST_F(CaptureCoordinatorEvidenceTest, KeysAreRedactedForTheFocusTheyWereTypedInto)
{
    coordinator->start(RecordingTarget::standalone());
    const Session session = waitForRecording();

    // Typed into the password field; by the time the coordinator handles it the
    // focus has already moved on to a plain field.
    fakes.focus->current = plainField(QStringLiteral("Browser"));
    CapturedInput typedInSecret = CapturedInput::key(QStringLiteral("S"));
    typedInSecret.focusAtEvent = secureField(QStringLiteral("Browser"));
    fakes.input->deliver(typedInSecret);
    EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("key [REDACTED] in Browser"));

    fakes.input->deliver(CapturedInput::key(QStringLiteral("Tab")));
    // Read just before the focus change that sent it into the password field was reported.
    fakes.focus->current = secureField(QStringLiteral("Browser"));
    CapturedInput readEarly = CapturedInput::key(QStringLiteral("A"));
    readEarly.focusAtEvent = plainField(QStringLiteral("Browser"));
    fakes.input->deliver(readEarly);
    // An application that hides its focus behind a redacting snapshot: no ax, still hidden.
    fakes.focus->current
        = FocusSnapshot { QStringLiteral("Chat"), std::nullopt, std::nullopt, std::nullopt, true };
    fakes.input->deliver(CapturedInput::key(QStringLiteral("B")));
    // The hot key refreshes the context but logs no key.
    fakes.focus->current = plainField(QStringLiteral("Text Editor"));
    fakes.input->deliver(CapturedInput::hotkeyPress(CapturedInput::Hotkey::toggleVoiceNote));
    EXPECT_EQ(coordinator->lastApp(), QStringLiteral("Text Editor"));
    stopAndWait();

    QStringList keys;
    for (const auto &line : eventLines(session))
        if (line.value("kind") == QStringLiteral("key"))
            keys << line.value("key").toString();
    EXPECT_EQ(keys, (QStringList { "[REDACTED]", "Tab", "[REDACTED]", "[REDACTED]" }));
    const auto lines = eventLines(session);
    const auto firstKey = std::find_if(lines.begin(), lines.end(),
        [](const QJsonObject &line) { return line.value("kind") == QStringLiteral("key"); });
    ASSERT_NE(firstKey, lines.end());
    EXPECT_TRUE(firstKey->value("ax").toObject().value("isSecure").toBool());
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const QJsonObject &line) {
        return line.value("kind") == QStringLiteral("voice_note") && line.value("key").isString();
    }));
}

// Keys of an application off the accessibility bus are hidden; the user is
// told once per application and capture. Presses on Tandrel's own windows
// leave no trace, while the voice-note hot key still works there.
TEST_F(CaptureCoordinatorEvidenceTest, UnreadableApplicationsAreToldOnceAndOwnWindowsLeaveNoTrace)
{
    FocusSnapshot terminal { QStringLiteral("XTerm"), std::nullopt, std::nullopt, std::nullopt, true, true };
    const auto keyStatuses = [&] {
        return statuses.filter(QStringLiteral("keys hidden: XTerm exposes no accessibility")).size();
    };
    // Started from Tandrel's own window: that is no switch either.
    fakes.activeApp->frontmost = ActivatedApplication { QStringLiteral("Tandrel"), std::nullopt, true };
    for (int capture = 1; capture <= 2; ++capture) {
        coordinator->start(RecordingTarget::standalone());
        const Session session = waitForRecording();
        fakes.focus->current = terminal;
        fakes.input->deliver(CapturedInput::key(QStringLiteral("S")));
        EXPECT_EQ(coordinator->lastEventDescription(),
            QStringLiteral("keys hidden: XTerm exposes no accessibility"));
        fakes.input->deliver(CapturedInput::key(QStringLiteral("E")));
        EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("key [REDACTED] in XTerm"));
        EXPECT_EQ(keyStatuses(), capture);

        const QString before = coordinator->lastEventDescription();
        CapturedInput onBar = CapturedInput::click(640, 30, 0);
        onBar.onOwnWindow = true;
        fakes.input->deliver(onBar);
        CapturedInput inMainWindow = CapturedInput::key(QStringLiteral("Q"));
        inMainWindow.onOwnWindow = true;
        fakes.input->deliver(inMainWindow);
        fakes.activeApp->activate(QStringLiteral("Tandrel"), true); // brought back from the bar
        EXPECT_EQ(coordinator->lastEventDescription(), before);
        CapturedInput hotkey = CapturedInput::hotkeyPress(CapturedInput::Hotkey::toggleVoiceNote);
        hotkey.onOwnWindow = true;
        fakes.input->deliver(hotkey);
        EXPECT_TRUE(fakes.microphone->isRecording());
        stopAndWait();

        QStringList kinds;
        for (const auto &line : eventLines(session))
            if (line.value("kind") == QStringLiteral("click") || line.value("kind") == QStringLiteral("key")
                || line.value("kind") == QStringLiteral("app_switch"))
                kinds << line.value("kind").toString() + QLatin1Char(' ')
                        + line.value(line.value("kind") == QStringLiteral("key") ? "key" : "app").toString();
        EXPECT_EQ(kinds, (QStringList { "key [REDACTED]", "key [REDACTED]" }));
    }
}

// A window that names no application is still described in words.
TEST_F(CaptureCoordinatorEvidenceTest, HiddenKeysOfAWindowWithoutAnApplicationNameAreExplained)
{
    const struct
    {
        std::optional<QString> app;
        std::optional<QString> window;
        QString status;
    } cases[] = {
        { QStringLiteral("XTerm"), QStringLiteral("bash"),
            QStringLiteral("keys hidden: XTerm exposes no accessibility") },
        { std::nullopt, QStringLiteral(" scratch.txt "),
            QStringLiteral("keys hidden: the window \u201Cscratch.txt\u201D exposes no accessibility") },
        { QStringLiteral(""), std::nullopt,
            QStringLiteral("keys hidden: an unnamed window exposes no accessibility") },
        { std::nullopt, QStringLiteral("  "), QString() },
    };
    coordinator->start(RecordingTarget::standalone());
    waitForRecording();
    QStringList told;
    for (const auto &c : cases) {
        fakes.focus->current = FocusSnapshot { c.app, c.window, std::nullopt, std::nullopt, true, true };
        fakes.input->deliver(CapturedInput::key(QStringLiteral("S")));
        told << coordinator->lastEventDescription();
    }
    // Told once per window: the last case is the same unnamed window again.
    EXPECT_EQ(
        told, (QStringList { cases[0].status, cases[1].status, cases[2].status, "key [REDACTED] in ?" }));
    stopAndWait();
}

// Each hidden key records why in its event; the bar's notice says, for as long
// as it holds, that keys are not being recorded and why.
TEST_F(CaptureCoordinatorEvidenceTest, HiddenKeysRecordWhyAndTheNoticeLastsWhileItHolds)
{
    coordinator->start(RecordingTarget::standalone());
    const Session session = waitForRecording();
    QStringList notices;
    QObject::connect(coordinator.get(), &CaptureCoordinator::captureNoticeChanged, coordinator.get(),
        [&] { notices << coordinator->captureNotice(); });

    FocusSnapshot grabbed = plainField(QStringLiteral("Zenity"));
    grabbed.ax.reset();
    grabbed.shouldRedactKeys = true;
    grabbed.redactionReason = KeyRedactionReason::keyboardGrab;
    // A key that no application window had: the desktop's, as the X11 source stamps it.
    FocusSnapshot desktop;
    desktop.app = QStringLiteral("Desktop");
    desktop.shouldRedactKeys = true;
    desktop.redactionReason = KeyRedactionReason::unknownFocus;
    const FocusSnapshot terminal { QStringLiteral("XTerm"), std::nullopt, std::nullopt, std::nullopt, true,
        true };
    const struct
    {
        FocusSnapshot focus;
        const char *key;
        QString reason; // empty: logged by name, no reason
        QString notice;
    } presses[] = {
        { plainField(QStringLiteral("Zenity")), "A", QString(), QString() },
        { grabbed, "B", "keyboardGrab", "keys hidden: another program holds the keyboard" },
        { grabbed, "C", "keyboardGrab", "keys hidden: another program holds the keyboard" },
        { secureField(QStringLiteral("Zenity")), "D", "secureField", QString() },
        { desktop, "E", "unknownFocus", "keys hidden: no application has the focus" },
        { terminal, "F", "noAccessibility", "keys hidden: XTerm exposes no accessibility" },
    };
    QStringList shownNotices;
    for (const auto &press : presses) {
        fakes.focus->current = FocusSnapshot {};
        CapturedInput input = CapturedInput::key(QString::fromLatin1(press.key));
        input.focusAtEvent = press.focus;
        fakes.input->deliver(input);
        shownNotices << coordinator->captureNotice();
    }
    QStringList expectedNotices;
    for (const auto &press : presses)
        expectedNotices << press.notice;
    EXPECT_EQ(shownNotices, expectedNotices);
    // Switching applications ends what the notice said.
    fakes.activeApp->activate(QStringLiteral("Mail"));
    EXPECT_EQ(coordinator->captureNotice(), QString());
    stopAndWait();

    QStringList reasons, keys;
    for (const auto &line : eventLines(session)) {
        if (line.value("kind") != QStringLiteral("key"))
            continue;
        keys << line.value("key").toString();
        reasons << line.value("meta").toObject().value("redaction").toString();
    }
    QStringList expectedReasons;
    for (const auto &press : presses)
        expectedReasons << press.reason;
    EXPECT_EQ(reasons, expectedReasons);
    EXPECT_EQ(
        keys, (QStringList { "A", "[REDACTED]", "[REDACTED]", "[REDACTED]", "[REDACTED]", "[REDACTED]" }));
    EXPECT_EQ(notices.count(QStringLiteral("keys hidden: another program holds the keyboard")), 1)
        << notices.join('\n').toStdString();
}

TEST_F(CaptureCoordinatorEvidenceTest, ApplicationSwitchesAreLoggedOncePerChange)
{
    coordinator->start(RecordingTarget::standalone());
    const Session session = waitForRecording();
    fakes.activeApp->activate(QStringLiteral("Mail"));
    fakes.activeApp->activate(QStringLiteral("Mail"));
    EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("switched to Mail"));
    fakes.activeApp->activate(std::nullopt);
    EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("switched to ?"));
    stopAndWait();
    fakes.activeApp->running = true; // a stray report after the stop
    fakes.activeApp->activate(QStringLiteral("Music"));
    EXPECT_EQ(coordinator->lastApp(), std::nullopt);

    QList<QJsonValue> apps;
    for (const auto &line : eventLines(session))
        if (line.value("kind") == QStringLiteral("app_switch"))
            apps << line.value("app");
    EXPECT_EQ(apps, (QList<QJsonValue> { "Files", "Mail", QJsonValue::Undefined }));
}

TEST_F(CaptureCoordinatorEvidenceTest, VoiceNotesToggleInWorkflowCaptures)
{
    fakes.microphone->transcript = QString(70, QLatin1Char('x'));
    coordinator->start(RecordingTarget::standalone());
    const Session session = waitForRecording();

    coordinator->toggleVoiceNote();
    EXPECT_EQ(
        coordinator->lastEventDescription(), QStringLiteral("🎤 recording voice note… (Ctrl+Alt+V to stop)"));
    fakes.microphone->holdStop = true;
    coordinator->toggleVoiceNote();
    EXPECT_TRUE(coordinator->isTranscribingVoice());
    coordinator->toggleVoiceNote();
    EXPECT_EQ(
        coordinator->lastEventDescription(), QStringLiteral("finishing previous narration transcript..."));
    EXPECT_FALSE(QFile::exists(session.filePath("voice/note-002.caf")));
    fakes.microphone->finishStop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isTranscribingVoice(); }));
    EXPECT_EQ(
        coordinator->lastEventDescription(), QStringLiteral("🎤 narration transcribed: ") + QString(60, 'x'));

    fakes.microphone->holdStop = false;
    fakes.microphone->transcript.clear();
    fakes.microphone->status = QStringLiteral("No speech found");
    coordinator->toggleVoiceNote();
    EXPECT_TRUE(QFile::exists(session.filePath("voice/note-002.caf")));
    coordinator->toggleVoiceNote();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isTranscribingVoice(); }));
    EXPECT_EQ(coordinator->lastEventDescription(),
        QStringLiteral("🎤 narration saved (no transcript) — No speech found"));
    stopAndWait();

    QList<QJsonObject> notes;
    for (const auto &line : eventLines(session))
        if (line.value("kind") == QStringLiteral("voice_note"))
            notes << line;
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0].value("note").toString(), QString(70, 'x'));
    EXPECT_EQ(notes[0].value("meta").toObject(),
        (QJsonObject {
            { "audioFile", "voice/note-001.caf" }, { "transcriptionStatus", "Transcribed on device" } }));
    EXPECT_EQ(notes[1].value("note").toString(), QStringLiteral("(audio only - no transcript)"));
}

// A note carries the time its recording ended, not the time its transcript
// came: a note finished just before the stop, and one the stop itself ended,
// both lie inside the capture.
TEST_F(CaptureCoordinatorEvidenceTest, VoiceNotesCarryTheTimeTheyWereRecorded)
{
    const auto now = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
    coordinator->start(RecordingTarget::standalone());
    const Session session = waitForRecording();

    coordinator->toggleVoiceNote();
    fakes.microphone->holdStop = true;
    const double beforeEnd = now();
    coordinator->toggleVoiceNote();
    const double afterEnd = now();
    QTest::qWait(300); // clock: the transcript comes later than the note ended, by time itself
    fakes.microphone->finishStop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isTranscribingVoice(); }));

    coordinator->toggleVoiceNote();
    QTest::qWait(100); // clock: the second note lasts a while before the stop ends it
    coordinator->stop(); // ends the second note
    ASSERT_TRUE(waitUntil([&] { return fakes.microphone->stopPending(); }));
    QTest::qWait(300); // clock: the stop's transcript comes later than the stop, by time itself
    fakes.microphone->finishStop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording() && !coordinator->isStopping(); }));

    QList<double> noteTimes;
    double stopTime = 0;
    for (const auto &line : eventLines(session)) {
        if (line.value("kind") == QStringLiteral("voice_note"))
            noteTimes << line.value("ts").toDouble();
        if (line.value("kind") == QStringLiteral("stop"))
            stopTime = line.value("ts").toDouble();
    }
    ASSERT_EQ(noteTimes.size(), 2);
    EXPECT_GE(noteTimes[0], beforeEnd);
    EXPECT_LE(noteTimes[0], afterEnd);
    EXPECT_DOUBLE_EQ(noteTimes[1], stopTime);
}

TEST_F(CaptureCoordinatorEvidenceTest, VoiceNoteToggleOutsideWorkflowsOnlyExplains)
{
    fakes.microphone->authorization = MicrophoneAuthorization::denied;
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    const Session session = waitForRecording();
    coordinator->toggleVoiceNote();
    EXPECT_EQ(
        coordinator->lastEventDescription(), QStringLiteral("SOP narration records until you stop capture"));
    EXPECT_FALSE(QDir(session.filePath("voice")).exists());
    stopAndWait();

    coordinator->start(RecordingTarget::standalone());
    waitForRecording();
    coordinator->toggleVoiceNote();
    EXPECT_EQ(coordinator->lastEventDescription(),
        QStringLiteral("microphone access is disabled; open Permissions from the toolbar"));
    fakes.microphone->authorization = MicrophoneAuthorization::notDetermined;
    fakes.microphone->grantsOnRequest = false;
    coordinator->toggleVoiceNote();
    ASSERT_TRUE(waitUntil([&] {
        return coordinator->lastEventDescription() == "microphone access is required for voice notes";
    }));
}

TEST_F(CaptureCoordinatorEvidenceTest, ClickScreenshotsAndPinsShareOneSequence)
{
    FakeWebPageSnapshotSource page;
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    const Session session = waitForRecording();
    QDir().mkpath(session.filePath("pins"));
    fakes.input->deliver(CapturedInput::click(1, 1, 0));
    fakes.input->deliver(CapturedInput::click(2, 2, 0));
    coordinator->logWebPin(QDateTime::currentMSecsSinceEpoch() / 1000.0,
        QJsonObject {
            { "bounds", QJsonObject { { "left", 10 }, { "top", 20 }, { "width", 300 }, { "height", 40 } } },
            { "tagName", "BUTTON" }, { "url", "https://shop.test/cart" }, { "visible", true },
            { "count", 3 } },
        page);
    fakes.input->deliver(CapturedInput::click(3, 3, 0));
    spinEventLoop();
    EXPECT_EQ(coordinator->captureClickIndex(), 4);
    stopAndWait();

    EXPECT_EQ(fakes.clickScreenshots->indexes, (QList<int> { 1, 2, 4 }));
    EXPECT_TRUE(QFile::exists(session.filePath("clicks/click-004.png")));
    EXPECT_EQ(QImage(session.filePath("pins/pin-3.png")).size(), QSize(300, 40));
    EXPECT_TRUE(QFile::exists(session.filePath("pins/pin-3.json")));
    EXPECT_EQ(page.requests, (QList<QRectF> { QRectF(10, 20, 300, 40) }));

    QJsonObject pin;
    for (const auto &line : eventLines(session))
        if (line.value("kind") == QStringLiteral("web_pin"))
            pin = line;
    EXPECT_EQ(pin.value("app").toString(), QStringLiteral("Tandrel Browser"));
    EXPECT_EQ(pin.value("note").toString(), QStringLiteral("Web Pin: BUTTON"));
    EXPECT_EQ(pin.value("x").toDouble(), 10);
    EXPECT_EQ(pin.value("url").toString(), QStringLiteral("https://shop.test/cart"));
    EXPECT_EQ(pin.value("meta").toObject(),
        (QJsonObject { { "tagName", "BUTTON" }, { "url", "https://shop.test/cart" }, { "visible", "1" },
            { "count", "3" }, { "pinIndex", "3" }, { "pinScreenshot", "pins/pin-3.png" },
            { "pinJson", "pins/pin-3.json" } }));
}

TEST_F(CaptureCoordinatorEvidenceTest, PinPathsNameOnlyWrittenFilesAndNeverTheNextCapture)
{
    FakeWebPageSnapshotSource page;
    // A permissive umask: the folder is private all the same.
    const mode_t oldMask = ::umask(022);
    coordinator->logWebPin(1, QJsonObject {}, page);
    EXPECT_EQ(coordinator->captureClickIndex(), 0) << "no capture: the pin is dropped";
    EXPECT_TRUE(page.requests.isEmpty());

    // A review capture of another kind gets its pins folder with its first pin.
    coordinator->startCaptureGeneric(SessionKind::feedback, std::nullopt);
    const Session first = waitForRecording();
    coordinator->logWebPin(1, QJsonObject { { "tagName", "A" } }, page);
    spinEventLoop();
    // The next pin's picture is still rendering when the capture ends and another starts.
    page.hold = true;
    coordinator->logWebPin(2, QJsonObject { { "tagName", "LATE" } }, page);
    stopAndWait();
    coordinator->start(RecordingTarget::standalone());
    const Session second = waitForRecording();
    page.releaseAll();
    spinEventLoop();
    stopAndWait();

    QList<QJsonObject> pins;
    for (const auto &line : eventLines(first))
        if (line.value("kind") == QStringLiteral("web_pin"))
            pins << line;
    ASSERT_EQ(pins.size(), 1);
    const QJsonObject meta = pins[0].value("meta").toObject();
    EXPECT_FALSE(meta.contains("pinScreenshot")) << "an empty area has no picture";
    EXPECT_EQ(meta.value("pinJson").toString(), QStringLiteral("pins/pin-1.json"));
    EXPECT_TRUE(QFile::exists(first.filePath("pins/pin-1.json")));
    ::umask(oldMask);
    struct stat pinsFolder
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(first.filePath("pins")).constData(), &pinsFolder), 0);
    EXPECT_EQ(pinsFolder.st_mode & 0777, 0700u);
    EXPECT_EQ(meta.value("pinIndex").toString(), QStringLiteral("1"));
    for (const auto &line : eventLines(second))
        EXPECT_NE(line.value("kind").toString(), QStringLiteral("web_pin"));
}

TEST_F(CaptureCoordinatorEvidenceTest, PageEventsBecomeLogLines)
{
    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session session = waitForRecording();
    const QString longText(100, QLatin1Char('c'));
    coordinator->logWebEvent(
        Event::Kind::webConsole, QJsonObject { { "text", longText }, { "level", "error" } });
    EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("browser console: ") + QString(40, 'c'));
    coordinator->logWebEvent(Event::Kind::webNav, QJsonObject { { "nested", QJsonObject {} } });
    coordinator->logWebEvent(
        Event::Kind::webNetFail, QJsonObject { { "url", "https://api.test/x" }, { "status", 500 } });
    stopAndWait();

    QStringList notes;
    for (const auto &line : eventLines(session))
        if (line.value("kind").toString().startsWith(QStringLiteral("web_")))
            notes << line.value("kind").toString() + QLatin1Char('=') + line.value("note").toString();
    EXPECT_EQ(notes,
        (QStringList {
            "web_console=" + longText, "web_nav=Web Event: web_nav", "web_net_fail=https://api.test/x" }));
}

TEST_F(CaptureCoordinatorEvidenceTest, FailedAndLateClickScreenshots)
{
    fakes.clickScreenshots->fails = true;
    coordinator->startCaptureGeneric(SessionKind::feedback, std::nullopt);
    Session session = waitForRecording();
    fakes.input->deliver(CapturedInput::click(4, 4, 0));
    spinEventLoop();
    EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("click screenshot 1 failed"));

    // The stop waits for a screenshot still being taken before it closes the log.
    fakes.clickScreenshots->fails = false;
    fakes.clickScreenshots->hold = true;
    fakes.input->deliver(CapturedInput::click(5, 5, 0));
    coordinator->stop();
    ASSERT_TRUE(waitUntil([&] { return statuses.contains("finishing click screenshots..."); }));
    EXPECT_TRUE(coordinator->isStopping());
    fakes.clickScreenshots->releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording(); }));

    QList<QJsonObject> shots;
    for (const auto &line : eventLines(session))
        if (line.value("kind") == QStringLiteral("annotation")
            && line.value("note").toString().startsWith("Click"))
            shots << line;
    ASSERT_EQ(shots.size(), 2);
    EXPECT_EQ(shots[0].value("meta").toObject().value("screenshotError").toString(),
        QStringLiteral("capture_failed"));
    EXPECT_FALSE(shots[0].value("meta").toObject().contains("clickScreenshot"));
    EXPECT_EQ(shots[1].value("meta").toObject().value("clickScreenshot").toString(),
        QStringLiteral("clicks/click-002.png"));
    EXPECT_EQ(eventLines(session).last().value("kind").toString(), QStringLiteral("stop"));
}

TEST(ClickScreenshotRecorderTest, RelativeTimeTexts)
{
    EXPECT_EQ(ClickScreenshotRecorder::relativeTimeText(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(ClickScreenshotRecorder::relativeTimeText(73.125), QStringLiteral("73.125"));
    EXPECT_EQ(ClickScreenshotRecorder::relativeTimeText(3), QStringLiteral("3.0"));
    EXPECT_EQ(ClickScreenshotRecorder::relativeTimeText(-1), QStringLiteral("0.0"));
    EXPECT_EQ(ClickScreenshotRecorder::relativeTimeText(std::nan("")), QStringLiteral("0.0"));
}
