#include "Browser/BrowserCompanionService.h"
#include "Browser/BrowserEventStore.h"
#include "Browser/CompanionFrameClient.h"
#include "Browser/MonotonicClock.h"
#include "Core/TandrelJson.h"
#include "Documents/FeedbackDocBuilder.h"
#include "Documents/SOPDocBuilder.h"

#include "DocumentTestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>

using namespace tandrel::test;

namespace {

QString pngDataURL(const QColor &colour)
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QByteArray markFrame(qint64 index, double timestamp, const QString &text, const QColor &colour)
{
    // A pin's text is read from its markup.
    const QJsonObject payload { { "index", index }, { "tagName", "BUTTON" }, { "visibleText", text },
        { "outerHTML", "<button>" + text + "</button>" },
        { "bounds", QJsonObject { { "x", 5 }, { "y", 5 }, { "width", 20 }, { "height", 10 } } },
        { "screenshotDataURL", pngDataURL(colour) } };
    const QJsonObject message { { "schema", 1 }, { "kind", "pin" }, { "sessionID", "S-pins" },
        { "timestamp", timestamp }, { "tab", QJsonObject { { "url", "https://shop.example/cart" } } },
        { "payload", payload } };
    return TandrelJson::encodeLine(message);
}

} // namespace

// The extension numbers its pins itself; after it restarts it may give a
// number again. The store keeps both pins, and every document pairs the moved
// pin with the narration of the number the extension gave it.
TEST(BrowserPinNumbering, MovedPinKeepsTheNarrationOfItsOwnNumber)
{
    QTemporaryDir run { QStringLiteral("/tmp/tdl-XXXXXX") };
    SessionFolder folder { QStringLiteral("Cart review") };
    folder.session.kind = SessionKind::webFeedback;
    const double t0 = static_cast<double>(folder.session.createdAt.toSecsSinceEpoch());

    BrowserCompanionService service(run.filePath(QStringLiteral("run/browser-companion.sock")));
    service.setSessionProvider([&] {
        return std::pair(std::optional(BrowserEvidenceSession { "S-pins", folder.session.folder }), true);
    });
    service.evidenceAdmission().open({ "S-pins", folder.session.folder }, MonotonicClock::uptimeSeconds());
    service.start();
    ASSERT_EQ(service.state().kind, BrowserCompanionConnectionState::Kind::listening);

    auto sent = std::async(std::launch::async, [&] {
        CompanionFrameClient client(service.socketPath());
        QStringList answers;
        for (const QByteArray &frame : { markFrame(1, t0 + 2, "Checkout", Qt::red),
                 markFrame(2, t0 + 5, "Coupon", Qt::green), markFrame(1, t0 + 9, "Remove item", Qt::blue) }) {
            client.sendFrame(frame);
            const auto answer = client.readFrame();
            answers << (answer ? QString::fromUtf8(*answer) : QString());
        }
        return answers;
    });
    QElapsedTimer timer;
    timer.start();
    // clock: looks again at the state between turns until it holds or the deadline passes
    while (
        sent.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (const QString &answer : sent.get())
        EXPECT_TRUE(answer.contains(QStringLiteral("\"stored\""))) << answer.toStdString();

    const auto pins = BrowserEventStore(folder.session.folder).listPins();
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins[2].index, 3);
    EXPECT_EQ(pins[2].extensionIndex, 1);
    EXPECT_EQ(pins[2].screenshotPath, QStringLiteral("browser/pins/pin-003.png"));
    EXPECT_FALSE(pins[0].extensionIndex);

    folder.writeEvents({ event(Event::Kind::start, t0) });
    folder.writeText(QStringLiteral("narration/segments.json"),
        QStringLiteral(R"([{"clickTimestamp":%1,"index":1,"relativeTime":2,"text":"the checkout is hidden"},
            {"clickTimestamp":%2,"index":2,"relativeTime":5,"text":"coupon field too small"},
            {"clickTimestamp":%3,"index":3,"relativeTime":9,"text":"said at step three"}])")
            .arg(t0 + 2, 0, 'f', 0)
            .arg(t0 + 5, 0, 'f', 0)
            .arg(t0 + 9, 0, 'f', 0));

    FeedbackDocBuilder::build(folder.session, std::nullopt);
    const QString request = folder.readText(QStringLiteral("request.md"));
    const qsizetype movedPin = request.indexOf(QStringLiteral("### Pin 3"));
    ASSERT_GE(movedPin, 0) << request.toStdString();
    const QString movedSection
        = request.mid(movedPin, request.indexOf(QStringLiteral("###"), movedPin + 4) - movedPin);
    EXPECT_TRUE(movedSection.contains(QStringLiteral("> the checkout is hidden")))
        << movedSection.toStdString();
    EXPECT_FALSE(movedSection.contains(QStringLiteral("said at step three")));
    EXPECT_TRUE(movedSection.contains(QStringLiteral("browser/pins/pin-003")));

    folder.session.kind = SessionKind::sop;
    const SOPDocument sop = SOPDocBuilder::makeInitialDraft(folder.session);
    QList<qint64> numbers;
    QStringList shots;
    for (const SOPStep &step : sop.steps) {
        if (step.source.browserPinIndex) {
            numbers << *step.source.browserPinIndex;
            shots << step.originalScreenshotPath.value_or(QString());
        }
    }
    EXPECT_EQ(numbers, (QList<qint64> { 1, 2, 3 }));
    EXPECT_EQ(shots,
        (QStringList { "browser/pins/pin-001.png", "browser/pins/pin-002.png", "browser/pins/pin-003.png" }));
    ASSERT_EQ(sop.steps.size(), 3);
    EXPECT_EQ(sop.steps[2].instruction, QStringLiteral("Use Remove item"));
}
