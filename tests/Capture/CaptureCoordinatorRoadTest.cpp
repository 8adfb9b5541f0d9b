#include "Support/Capture/CoordinatorFixture.h"

#include "Core/TandrelJson.h"

#include <QFile>

using namespace tandrel::test;
using Stage = CaptureFinalizationStage;

namespace {

FocusSnapshot focusIn(const QString &app, const QString &window, std::optional<QString> label = std::nullopt)
{
    FocusSnapshot focus;
    focus.app = app;
    focus.window = window;
    focus.ax = FocusedElement { QStringLiteral("push button"), label, false };
    return focus;
}

QString readText(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

using CaptureCoordinatorRoadTest = CoordinatorFixture;

TEST_F(CaptureCoordinatorRoadTest, WorkflowCaptureFromStartToHandOver)
{
    coordinator->start(RecordingTarget::projectStep(QStringLiteral("p1"), QStringLiteral("s1")));
    EXPECT_TRUE(coordinator->isCountingDown());
    const Session session = waitForRecording();
    ASSERT_FALSE(session.id.isEmpty());
    EXPECT_FALSE(coordinator->isCountingDown());
    EXPECT_TRUE(fakes.input->running);
    EXPECT_TRUE(fakes.activeApp->running);
    EXPECT_TRUE(fakes.mask->isOn())
        << "screen-recording captures mask the web companion once the recorder runs";

    fakes.focus->current
        = focusIn(QStringLiteral("Text Editor"), QStringLiteral("notes.txt"), QStringLiteral("Save"));
    fakes.input->deliver(CapturedInput::click(100.7, 200.2, 0));
    EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("click Save in Text Editor"));
    fakes.input->deliver(CapturedInput::key(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("key Ctrl+S in Text Editor"));
    EXPECT_TRUE(fakes.clickScreenshots->indexes.isEmpty()) << "workflow clicks take no screenshots";
    EXPECT_TRUE(fakes.clickRing->flashes.isEmpty());

    stopAndWait();

    const QList<QJsonObject> lines = eventLines(session);
    EXPECT_EQ(kinds(lines),
        (QStringList { "start", "app_switch", "annotation", "annotation", "click", "key", "stop" }));
    EXPECT_EQ(lines[0].value("meta").toObject(), (QJsonObject { { "schema", "1" }, { "kind", "workflow" } }));
    EXPECT_EQ(lines[1].value("app").toString(), QStringLiteral("Files"));
    EXPECT_EQ(lines[2].value("note").toString(), QStringLiteral("Screen recording started"));
    EXPECT_EQ(lines[2].value("meta").toObject(), (QJsonObject { { "videoFile", "video/walkthrough.mov" } }));
    EXPECT_EQ(lines[3].value("note").toString(),
        QStringLiteral("privacy mask unavailable in Chrome: extension not connected"));
    EXPECT_EQ(lines[3].value("meta").toObject(), QJsonObject {});
    EXPECT_EQ(lines[4].value("x").toDouble(), 100.7);
    EXPECT_EQ(lines[4].value("button").toInt(), 0);
    EXPECT_EQ(lines[4].value("ax").toObject().value("label").toString(), QStringLiteral("Save"));
    EXPECT_EQ(lines[5].value("key").toString(), QStringLiteral("Ctrl+S"));
    EXPECT_EQ(lines[6].keys(), (QStringList { "kind", "ts" }));

    const QJsonObject meta = metaJson(session);
    EXPECT_TRUE(meta.value("final").toBool());
    ASSERT_TRUE(meta.contains("stoppedAt"));
    EXPECT_TRUE(exists(session, QStringLiteral("process.md")));
    EXPECT_TRUE(exists(session, QStringLiteral("video/walkthrough.mov")));
    EXPECT_EQ(stages,
        (QList<Stage> { Stage::finishScreenRecording, Stage::finishNarration, Stage::closeSessionEvidence,
            Stage::buildOutput, Stage::releasePrivacyMask }));
    EXPECT_EQ(documents->calls, QStringList { "process" });
    EXPECT_EQ(fakes.screen->calls, (QStringList { "start", "stop" }));
    EXPECT_TRUE(fakes.browser->calls.isEmpty()) << "workflow captures open no browser evidence";

    ASSERT_TRUE(coordinator->lastCompletedRecording());
    const CompletedRecording &done = *coordinator->lastCompletedRecording();
    EXPECT_EQ(done.session, session);
    EXPECT_EQ(done.target, RecordingTarget::projectStep(QStringLiteral("p1"), QStringLiteral("s1")));
    EXPECT_EQ(TandrelJson::formatDate(done.completedAt), meta.value("stoppedAt").toString());
    EXPECT_EQ(done.id,
        session.id + QLatin1Char('-') + TandrelJson::doubleText(lines.last().value("ts").toDouble()));
    ASSERT_TRUE(coordinator->selectedSession());
    EXPECT_EQ(coordinator->selectedSession()->id, session.id);
    EXPECT_FALSE(coordinator->selectedSession()->name);

    EXPECT_FALSE(coordinator->currentSession());
    EXPECT_EQ(coordinator->currentSessionKind(), SessionKind::workflow);
    EXPECT_EQ(coordinator->currentRecordingTarget(), RecordingTarget::standalone());
    EXPECT_FALSE(coordinator->isPrivacyMaskActive());
    EXPECT_FALSE(fakes.mask->isOn());
    EXPECT_FALSE(fakes.input->running);
    EXPECT_FALSE(fakes.activeApp->running);
    EXPECT_TRUE(statuses.contains(QStringLiteral("finishing screen recording...")));
    EXPECT_EQ(coordinator->lastApp(), QStringLiteral("Text Editor"))
        << "the remembered context survives the stop";
}

TEST_F(CaptureCoordinatorRoadTest, ReviewBriefCaptureWithNarrationClicksAndEnrichment)
{
    coordinator->startCaptureGeneric(SessionKind::feedback, BrowserMode::uxUI);
    const Session session = waitForRecording();
    EXPECT_EQ(session.kind, SessionKind::feedback);
    EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("screen video + microphone recording..."));
    EXPECT_TRUE(statuses.contains(QStringLiteral("capturing Review Brief with narration...")));
    EXPECT_EQ(readText(session.filePath("browser/mode.txt")), QStringLiteral("ux-ui"));
    EXPECT_TRUE(coordinator->isPrivacyMaskActive());
    EXPECT_EQ(fakes.browser->calls.mid(0, 2), (QStringList { "open " + session.id, "publish at" }));

    fakes.focus->current = focusIn(QStringLiteral("Browser"), QStringLiteral("Shop"));
    fakes.input->deliver(CapturedInput::click(10, 20, 1));
    EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("click (10, 20) in Browser"));
    EXPECT_EQ(fakes.clickRing->flashes.size(), 1);
    spinEventLoop();

    stopAndWait();

    const QList<QJsonObject> lines = eventLines(session);
    ASSERT_EQ(kinds(lines),
        (QStringList { "start", "app_switch", "annotation", "annotation", "click", "annotation", "voice_note",
            "stop" }));
    EXPECT_EQ(lines[2].value("note").toString(), QStringLiteral("Screen and microphone recording started"));
    const QJsonObject clickShot = lines[5];
    EXPECT_EQ(clickShot.value("note").toString(), QStringLiteral("Click screenshot 1"));
    EXPECT_EQ(clickShot.value("ts").toDouble(), lines[4].value("ts").toDouble());
    EXPECT_EQ(clickShot.value("meta").toObject().value("clickScreenshot").toString(),
        QStringLiteral("clicks/click-001.png"));
    EXPECT_EQ(clickShot.value("meta").toObject().value("screenWidth").toString(), QStringLiteral("64"));
    const QJsonObject voice = lines[6];
    EXPECT_EQ(voice.value("note").toString(), QStringLiteral("open the settings and press save"));
    EXPECT_EQ(voice.value("meta").toObject(),
        (QJsonObject { { "audioFile", "narration/narration.caf" },
            { "transcriptionStatus", "Transcribed on device" }, { "mode", "feedback" } }));
    EXPECT_EQ(voice.value("app").toString(), QStringLiteral("Browser"));

    EXPECT_TRUE(exists(session, "narration/narration.caf"));
    EXPECT_TRUE(exists(session, "clicks/click-001.png"));
    EXPECT_TRUE(exists(session, "request.md"));
    EXPECT_TRUE(exists(session, "context.json"));
    EXPECT_EQ(documents->calls, QStringList { "segments" });
    EXPECT_EQ(documents->lastSegments.size(), 2);
    EXPECT_EQ(documents->lastTranscript, QStringLiteral("open the settings and press save"));
    EXPECT_EQ(fakes.reviewBriefs->calls, (QStringList { "build", "enrich sonnet 90" }));
    EXPECT_TRUE(fakes.browser->calls.contains("drain " + session.id + " 0.6 2 0.025"));
    EXPECT_EQ(stages.size(), 7);
    EXPECT_FALSE(coordinator->lastOutputFailure());

    EXPECT_TRUE(coordinator->isEnrichingBrief()) << "the AI pass outlives the stop";
    std::thread([completion = fakes.reviewBriefs->pendingCompletion] {
        completion(BriefPassOutcome { true, std::nullopt });
    }).join();
    EXPECT_TRUE(waitUntil([&] { return !coordinator->isEnrichingBrief(); }));

    const QStringList expectedOrder { "finishing screen recording...",
        "finishing narration and transcribing...",
        "capture narration transcribed: open the settings and press save", "finishing browser evidence..." };
    qsizetype from = 0;
    for (const QString &status : expectedOrder) {
        const qsizetype at = statuses.indexOf(status, from);
        EXPECT_GE(at, from) << status.toStdString();
        from = at;
    }
}

TEST_F(CaptureCoordinatorRoadTest, BrowserReviewBriefRecordsNoScreenAndNoInput)
{
    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session session = waitForRecording();
    EXPECT_EQ(fakes.input->starts, 0);
    EXPECT_TRUE(fakes.screen->calls.isEmpty());
    EXPECT_TRUE(exists(session, "pins"));
    EXPECT_FALSE(exists(session, "browser/mode.txt"));
    stopAndWait();

    const QList<QJsonObject> lines = eventLines(session);
    EXPECT_EQ(kinds(lines), (QStringList { "start", "annotation", "app_switch", "voice_note", "stop" }));
    EXPECT_EQ(lines[1].value("note").toString(),
        QStringLiteral("privacy mask unavailable in Chrome: extension not connected"));
    EXPECT_EQ(stages,
        (QList<Stage> { Stage::finishScreenRecording, Stage::finishNarration, Stage::drainBrowserEvidence,
            Stage::closeSessionEvidence, Stage::buildOutput, Stage::releasePrivacyMask }));
    EXPECT_TRUE(exists(session, "request.md"));
}

TEST_F(CaptureCoordinatorRoadTest, SOPCaptureBuildsItsDraft)
{
    fakes.microphone->authorization = MicrophoneAuthorization::denied;
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("SOP capture started without narration"));
    const Session session = waitForRecording();
    EXPECT_FALSE(fakes.microphone->calls.contains("start narration"));
    fakes.input->deliver(CapturedInput::click(5, 5, 0));
    stopAndWait();

    EXPECT_EQ(kinds(eventLines(session)),
        (QStringList { "start", "app_switch", "annotation", "annotation", "click", "annotation", "stop" }));
    EXPECT_EQ(documents->calls, (QStringList { "segments", "sop" }));
    EXPECT_EQ(documents->lastNarrationStartedAt, session.createdAt.toMSecsSinceEpoch() / 1000.0)
        << "without narration the segments start at the session's creation";
    EXPECT_TRUE(exists(session, "sop.md"));
    EXPECT_FALSE(exists(session, "browser/mode.txt"));
    EXPECT_FALSE(coordinator->lastOutputFailure());
}

TEST_F(CaptureCoordinatorRoadTest, FailedSOPDraftIsRecordedAndRetried)
{
    documents->sopFailure = QStringLiteral("disk full");
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    const Session session = waitForRecording();
    stopAndWait();

    ASSERT_TRUE(coordinator->lastOutputFailure());
    EXPECT_EQ(coordinator->lastOutputFailure()->kind, SessionKind::sop);
    const QString message = QStringLiteral(
        "Couldn't generate SOP draft: disk full. Captured evidence was preserved; retry generation.");
    EXPECT_EQ(coordinator->lastOutputFailure()->message, message);
    EXPECT_TRUE(coordinator->lastCompletedRecording()) << "a failed document still reaches the library";

    fakes.browser->outstanding = 2;
    EXPECT_FALSE(coordinator->retrySOPGeneration(session));
    EXPECT_EQ(coordinator->lastOutputFailure()->message,
        QStringLiteral("Browser evidence is still finishing (2 frame(s)). Wait a moment and retry."));

    fakes.browser->outstanding = 0;
    documents->sopFailure.reset();
    EXPECT_TRUE(coordinator->retrySOPGeneration(session));
    EXPECT_FALSE(coordinator->lastOutputFailure());
    EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("SOP draft generated"));
}

TEST_F(CaptureCoordinatorRoadTest, IncompleteDrainWithholdsTheReviewBrief)
{
    fakes.browser->drainOutcome = BrowserEvidenceDrainOutcome::timedOut(3);
    coordinator->startCaptureGeneric(SessionKind::feedback, BrowserMode::uxUI);
    const Session session = waitForRecording();
    stopAndWait();

    const QString warning = QStringLiteral("Browser evidence timed out. 3 incomplete frame(s) were "
                                           "discarded, the unhealthy companion connection was "
                                           "closed, and partial browser evidence may be unavailable. "
                                           "Reconnect the companion before the next capture.");
    EXPECT_EQ(coordinator->lastBrowserEvidenceDrainWarning(), warning);
    const QList<QJsonObject> lines = eventLines(session);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2].value("note").toString(), warning);
    EXPECT_EQ(lines[lines.size() - 2].value("meta").toObject(),
        (QJsonObject { { "browserEvidenceDrain", "incomplete" } }));
    EXPECT_EQ(lines.last().value("kind").toString(), QStringLiteral("stop"));
    EXPECT_FALSE(exists(session, "request.md"));
    ASSERT_TRUE(coordinator->lastOutputFailure());
    EXPECT_EQ(coordinator->lastOutputFailure()->message,
        QStringLiteral("Couldn't generate the Review Brief because browser evidence finalization was "
                       "incomplete. Completed capture evidence was preserved; retry generation."));
    EXPECT_TRUE(coordinator->lastCompletedRecording());
    EXPECT_FALSE(coordinator->isEnrichingBrief());

    // The retry builds the brief once the evidence settled, and a complete drain clears the warning.
    EXPECT_TRUE(coordinator->retryFeedbackGeneration(session));
    EXPECT_TRUE(exists(session, "request.md"));
    EXPECT_FALSE(coordinator->lastBrowserEvidenceDrainWarning());
    EXPECT_EQ(coordinator->lastEventDescription(), QStringLiteral("Review Brief generated"));
}

TEST_F(CaptureCoordinatorRoadTest, MissingRequestIsAnOutputFailure)
{
    fakes.reviewBriefs->writesRequest = false;
    coordinator->startCaptureGeneric(SessionKind::feedback, std::nullopt);
    const Session session = waitForRecording();
    stopAndWait();
    ASSERT_TRUE(coordinator->lastOutputFailure());
    EXPECT_EQ(coordinator->lastOutputFailure()->message,
        QStringLiteral("Couldn't generate Review Brief: request.md was not created. Captured evidence was "
                       "preserved; retry generation."));
    EXPECT_FALSE(coordinator->isEnrichingBrief());
    EXPECT_FALSE(coordinator->retryFeedbackGeneration(session));
    EXPECT_EQ(coordinator->lastOutputFailure()->kind, SessionKind::feedback);
}

TEST_F(CaptureCoordinatorRoadTest, SecondStopWhileFinalizingChangesNothing)
{
    fakes.microphone->holdStop = true;
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    const Session session = waitForRecording();
    coordinator->stop();
    ASSERT_TRUE(waitUntil([&] { return fakes.microphone->stopPending(); }));
    EXPECT_TRUE(coordinator->isRecording()) << "observers see the capture until the very end";
    EXPECT_TRUE(coordinator->isStopping());
    EXPECT_EQ(coordinator->currentSession(), session);
    coordinator->stop();
    fakes.microphone->finishStop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording(); }));
    spinEventLoop();
    EXPECT_EQ(kinds(eventLines(session)).count("stop"), 1);
    EXPECT_EQ(stages.size(), 7);
}

TEST_F(CaptureCoordinatorRoadTest, NarrationTranscriptionProgressReachesTheStatusLine)
{
    fakes.microphone->holdStop = true;
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    waitForRecording();
    coordinator->stop();
    ASSERT_TRUE(waitUntil([&] { return fakes.microphone->stopPending(); }));
    for (int percent : { 0, 40, 100 }) {
        emit fakes.microphone->transcriptionProgress(percent);
        EXPECT_EQ(
            coordinator->lastEventDescription(), QStringLiteral("Transcribing narration… %1%").arg(percent));
    }
    fakes.microphone->finishStop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording(); }));
    // Progress that comes after the pass ended no longer speaks for it.
    const QString settled = coordinator->lastEventDescription();
    emit fakes.microphone->transcriptionProgress(55);
    EXPECT_EQ(coordinator->lastEventDescription(), settled);
}

TEST_F(CaptureCoordinatorRoadTest, AStageThatThrowsStillEndsTheCapture)
{
    documents->segmentsThrow = true;
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    const Session session = waitForRecording();
    stopAndWait();
    EXPECT_EQ(stages.size(), 7) << "the remaining stages ran";
    EXPECT_EQ(kinds(eventLines(session)).last(), QStringLiteral("stop"));
    EXPECT_TRUE(metaJson(session).value("final").toBool());
    ASSERT_TRUE(coordinator->lastCompletedRecording());
    EXPECT_FALSE(coordinator->isPrivacyMaskActive());
    EXPECT_FALSE(fakes.mask->isOn());

    // The coordinator takes the next capture as usual.
    documents->segmentsThrow = false;
    coordinator->start(RecordingTarget::standalone());
    waitForRecording();
    EXPECT_TRUE(coordinator->isRecording());
}

TEST_F(CaptureCoordinatorRoadTest, StopDuringACountdownDoesNothing)
{
    fakes.countdown->hold = true;
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    coordinator->stop();
    EXPECT_TRUE(coordinator->isCountingDown());
    EXPECT_FALSE(coordinator->isStopping());
    fakes.countdown->finish(RecordingCountdownResult::completed);
    const Session session = waitForRecording();
    EXPECT_TRUE(coordinator->isRecording());
    stopAndWait();
    EXPECT_EQ(kinds(eventLines(session)).first(), QStringLiteral("start"));
}
