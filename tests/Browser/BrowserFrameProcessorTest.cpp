#include "Browser/BrowserCompanionController.h"
#include "Browser/BrowserCompanionError.h"
#include "Browser/BrowserEventStore.h"
#include "Browser/BrowserFrameProcessor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray frame(const char *kind, const char *payload, const char *extra = "")
{
    return QStringLiteral(R"({"schema":1,"kind":"%1","timestamp":5,"payload":%2%3})")
        .arg(QLatin1String(kind), QLatin1String(payload), QLatin1String(extra))
        .toUtf8();
}

class BrowserFrameProcessorTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    BrowserEvidenceSession session { QStringLiteral("S1"), dir.path() };
    BrowserEvidenceAdmission admission;
    BrowserFrameProcessor processor;

    BrowserFrameProcessingResult send(const QByteArray &body, bool admitted, bool mask = false)
    {
        std::optional<BrowserEvidenceAdmission::FrameToken> token;
        if (admitted)
            token = admission.admitFrame(1);
        auto result = processor.process(body, token, session, true, mask, admission);
        if (token)
            admission.finishFrame(*token, 2);
        return result;
    }
};

} // namespace

TEST_F(BrowserFrameProcessorTest, AnswersEveryKindAsTheControllerDecides)
{
    admission.open(session, 0);
    const struct {
        QByteArray body;
        bool accepted;
        const char *message;
    } cases[] = {
        { frame("hello", "null"), true, "connected" },
        { frame("session_state", R"({"mode":"ux-ui"})"), true, "mode:ux-ui" },
        { frame("session_state", R"({"mode":"UX-UI"})"), true, "ack" },
        { frame("navigation", "{}"), true, "ack" },
        { frame("console", R"({"text":"boom"})", R"(,"sessionID":"other")"), false, "stale session identifier" },
        { frame("console", R"({"type":"warn","text":"boom"})"), true, "stored" },
        { frame("network_failure", R"({"status":"404"})"), true, "stored" },
        { frame("viewport_snapshot", "null"), true, "stored" },
        { frame("pin", R"({"bounds":{"left":3,"top":4},"screenshotDataURL":"nope"})"), true, "stored" },
        { "garbage", false, nullptr },
    };
    for (const auto &c : cases) {
        const auto result = send(c.body, true, true);
        EXPECT_EQ(result.response.accepted, c.accepted) << c.body.constData();
        EXPECT_EQ(result.response.recordingActive, true);
        if (c.message)
            EXPECT_EQ(result.response.message, QString::fromLatin1(c.message)) << c.body.constData();
        else
            EXPECT_TRUE(result.response.message->startsWith("decode error: "));
    }
    BrowserEventStore store(dir.path());
    EXPECT_EQ(store.readMode(), BrowserMode::uxUI);
    ASSERT_EQ(store.listConsoleEvents().size(), 1u);
    EXPECT_EQ(store.listConsoleEvents()[0].level, "warn");
    ASSERT_EQ(store.listNetworkFailures().size(), 1u);
    EXPECT_EQ(store.listNetworkFailures()[0].method, "GET");
    EXPECT_EQ(store.listNetworkFailures()[0].status, 404);
    const auto pins = store.listPins();
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].index, 1);
    EXPECT_EQ(pins[0].bounds, (BrowserBounds { 3, 4, 0, 0 }));
    EXPECT_EQ(admission.outstandingWorkCount("S1"), 0);
}

TEST_F(BrowserFrameProcessorTest, RefusedFramesWithoutAToken)
{
    // No capture: a pin is refused, hello is accepted with the same text.
    auto result = processor.process(frame("pin", "{}"), std::nullopt, std::nullopt, false, false, admission);
    EXPECT_FALSE(result.response.accepted);
    EXPECT_EQ(result.response.message, "no active browser capture session");
    result = processor.process(frame("hello", "{}"), std::nullopt, std::nullopt, false, false, admission);
    EXPECT_TRUE(result.response.accepted);
    EXPECT_EQ(result.response.message, "no active browser capture session");
    // The admission is open for the provider's session: hello gets a live answer.
    admission.open(session, 0);
    result = processor.process(frame("hello", "{}"), std::nullopt, session, true, false, admission);
    EXPECT_EQ(result.response.message, "connected");
    EXPECT_EQ(result.response.sessionID, "S1");
    admission.seal("S1");
    result = processor.process(frame("hello", "{}"), std::nullopt, session, true, false, admission);
    EXPECT_EQ(result.response.message, "no active browser capture session");
    EXPECT_FALSE(QDir(dir.filePath("browser")).exists());
}

TEST_F(BrowserFrameProcessorTest, AbandonedFrameIsAnsweredAndNothingWritten)
{
    admission.open(session, 0);
    const auto token = admission.admitFrame(1);
    admission.pollAndSeal("S1", {}, 10, { 0.6, 2.0 });
    admission.pollAndSeal("S1", {}, 12, { 0.6, 2.0 });
    const auto result = processor.process(frame("console", "{}"), token, session, true, false, admission);
    EXPECT_FALSE(result.response.accepted);
    EXPECT_EQ(result.response.message, "browser evidence abandoned after finalization timeout");
    EXPECT_EQ(result.response.sessionID, "S1");
    EXPECT_TRUE(result.discardedAbandonedEvidence);
    EXPECT_FALSE(QFile::exists(dir.filePath("browser/console.jsonl")));
}

TEST_F(BrowserFrameProcessorTest, StoreFailureReleasesTheLease)
{
    // A plain file where the browser folder should be makes every write fail.
    QFile blocker(dir.filePath("browser"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    admission.open(session, 0);
    const auto result = send(frame("console", R"({"text":"x"})"), true);
    EXPECT_FALSE(result.response.accepted);
    EXPECT_TRUE(result.response.message->startsWith("processing error: "));
    EXPECT_EQ(admission.snapshot().commitInProgressCount, 0);
}

// A frame's bytes are let go once it is decoded: a large pin's text is not
// held twice (raw and decoded) while it is stored. The frame is shared with a
// copy here, which is the only holder left by the time the store is reached.
TEST_F(BrowserFrameProcessorTest, AFramesBytesAreLetGoOnceDecoded)
{
    admission.open(session, 0);
    const auto token = admission.admitFrame(1);
    QByteArray body = frame("console", R"({"text":"x"})");
    const QByteArray kept = body;
    std::optional<bool> heldOnlyHere;
    processor.willPersist = [&] { heldOnlyHere = kept.isDetached(); };
    const auto result = processor.process(std::move(body), token, session, true, false, admission);
    EXPECT_TRUE(result.response.accepted);
    ASSERT_TRUE(heldOnlyHere.has_value()) << "the frame never reached its store";
    EXPECT_TRUE(*heldOnlyHere) << "the frame's bytes were still held while it was stored";
}
