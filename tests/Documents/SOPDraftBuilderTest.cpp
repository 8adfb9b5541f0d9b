#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Documents/NarrationSegmenter.h"
#include "Documents/SOPDocBuilder.h"
#include "Documents/SOPDraftAssembly.h"
#include "Library/KeyRedactionReason.h"

#include "DocumentTestSupport.h"

#include <gtest/gtest.h>

using namespace tandrel::test;
using SOPDocBuilder::detail::makeDraft;

namespace {

// 2025-03-01T14:05:00Z, the fixture sessions' creation time.
constexpr double T0 = 1740837900.0;

BrowserPin browserPin(qint64 index, double timestamp, std::optional<BrowserEvidenceSource> source)
{
    BrowserPin pin;
    pin.index = index;
    pin.timestamp = timestamp;
    pin.source = source;
    pin.url = QStringLiteral("https://shop.example/orders/881?tab=payment#refund");
    pin.title = QStringLiteral("Order 881 - Shop admin");
    return pin;
}

void writePin(const SessionFolder &folder, const BrowserPin &pin)
{
    folder.writeJson(
        QStringLiteral("browser/pins/pin-%1.json").arg(pin.index, 3, 10, QLatin1Char('0')), pin.toJson());
}

Event startEvent(double ts)
{
    return withMeta(event(Event::Kind::start, ts), { { "schema", "1" }, { "kind", "sop" } });
}

QList<SOPStepSourceKind> kindsOf(const SOPDocument &document)
{
    QList<SOPStepSourceKind> kinds;
    for (const SOPStep &step : document.steps)
        kinds.append(step.source.kind);
    return kinds;
}

QStringList instructionsOf(const SOPDocument &document)
{
    QStringList instructions;
    for (const SOPStep &step : document.steps)
        instructions.append(step.instruction);
    return instructions;
}

// A refund walkthrough as the capture leaves it: clicks with their screenshot
// annotations, typing (one field a password), an in-app pin taken between two
// clicks and appended late, an extension click pin, a marked pin, narration.
class RealisticCapture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useUtcAndCLocale();
        const Event orders = click(
            T0 + 2, QStringLiteral("Orders"), QStringLiteral("Firefox"), QStringLiteral("Shop admin"));
        Event refund
            = click(T0 + 8, QStringLiteral("Refund"), QStringLiteral("Firefox"), QStringLiteral("Order 881"));
        refund.url = QStringLiteral("https://shop.example/orders/881?tab=payment");
        refund.x = 700;
        Event confirm = click(T0 + 12, std::nullopt, QStringLiteral("Firefox"), QStringLiteral("Order 881"));
        confirm.x = 640;
        QList<Event> events {
            startEvent(T0),
            withMeta(event(Event::Kind::annotation, T0 + 0.5), { { "videoFile", "video/walkthrough.mov" } }),
            orders,
            clickScreenshotAnnotation(orders, 1),
        };
        events.last().note = QStringLiteral("Click screenshot 1");
        for (int i = 0; i < 5; ++i)
            events.append(key(T0 + 4 + i * 0.2, QStringLiteral("8"), QStringLiteral("Search orders"), false,
                QStringLiteral("Firefox"), QStringLiteral("Shop admin")));
        events.append(refund);
        // The pin (number 2) was taken before the Refund click but its snapshot finished later.
        events.append(webPinEvent(T0 + 6, 2, QStringLiteral("https://shop.example/orders/881?from=search")));
        events.append(clickScreenshotAnnotation(refund, 3));
        for (int i = 0; i < 3; ++i)
            events.append(key(T0 + 10 + i * 0.3, QStringLiteral("[REDACTED]"), QStringLiteral("Password"),
                true, QStringLiteral("Firefox"), QStringLiteral("Order 881")));
        events.append(confirm);
        events.append(clickScreenshotAnnotation(confirm, 4));
        Event narration = event(Event::Kind::voiceNote, T0 + 15);
        narration.note = QStringLiteral("open the orders then refund and confirm");
        narration.meta = QMap<QString, QString> { { "audioFile", "narration/narration.caf" },
            { "transcriptionStatus", "transcribed" }, { "mode", "sop" } };
        events.append(narration);
        events.append(event(Event::Kind::stop, T0 + 16));
        folder.writeEvents(events);

        folder.writeImage(QStringLiteral("clicks/click-001.png"));
        folder.writeImage(QStringLiteral("clicks/click-003.png"));
        folder.writeImage(QStringLiteral("clicks/click-004.png"));
        folder.writeImage(QStringLiteral("pins/pin-2.png"));
        folder.writeImage(QStringLiteral("browser/pins/pin-001.png"), 400, 300);
        folder.writeImage(QStringLiteral("browser/pins/pin-005.png"), 400, 300);
        folder.writeBytes(QStringLiteral("video/walkthrough.mov"), QByteArray("movie"));
        folder.writeBytes(QStringLiteral("narration/narration.caf"), QByteArray("audio"));
        folder.writeText(QStringLiteral("narration/narration.txt"),
            QStringLiteral("First open the orders. This is the refund button. Done."));

        BrowserPin clickPin = browserPin(1, T0 + 8.4, BrowserEvidenceSource::click);
        clickPin.ariaName = QStringLiteral("   ");
        clickPin.visibleText = QStringLiteral("  Refund order ");
        clickPin.tagName = QStringLiteral("BUTTON");
        clickPin.screenshotPath = QStringLiteral("browser/pins/pin-001.png");
        clickPin.bounds = BrowserBounds { 10, 10, 50, 20 };
        BrowserViewport viewport;
        viewport.devicePixelRatio = 2.0;
        clickPin.viewport = viewport;
        writePin(folder, clickPin);
        BrowserPin marked = browserPin(5, T0 + 13, BrowserEvidenceSource::mark);
        marked.tagName = QStringLiteral("DIV");
        marked.visibleText = QStringLiteral("Refund issued");
        marked.screenshotPath = QStringLiteral("browser/pins/pin-005.png");
        writePin(folder, marked);

        // The coordinator's order: segments first, then the draft.
        NarrationSegmenter::build(folder.session,
            { { 1.5, 1.0, QStringLiteral("First open the orders.") },
                { 6.4, 1.0, QStringLiteral("This pin marks the customer.") },
                { 8.2, 1.5, QStringLiteral("This is the refund button.") },
                { 30.0, 1.0, QStringLiteral("Done.") } },
            T0, QStringLiteral("First open the orders. This is the refund button. Done."));
    }

    SessionFolder folder { QStringLiteral("Refund an order") };
};

TEST_F(RealisticCapture, DraftsASopThatReadsWell)
{
    const SOPDocument document = SOPDocBuilder::makeInitialDraft(folder.session);

    expectGolden(folder.readText(QStringLiteral("sop.md")), QStringLiteral("sop-realistic.md"));
    EXPECT_EQ(kindsOf(document),
        (QList<SOPStepSourceKind> { SOPStepSourceKind::desktopClick, SOPStepSourceKind::textEntry,
            SOPStepSourceKind::webPin, SOPStepSourceKind::desktopClick, SOPStepSourceKind::textEntry,
            SOPStepSourceKind::desktopClick, SOPStepSourceKind::webPin }));
    EXPECT_EQ(document.steps[3].source.browserPinIndex, 1);
    EXPECT_EQ(document.steps[3].source.eventIndex, 9);
    EXPECT_EQ(document.steps[2].source.browserPinIndex, 2);
    EXPECT_EQ(document.steps[6].source.eventIndex, std::nullopt);
    EXPECT_EQ(document.steps[6].source.browserPinIndex, 5);
    EXPECT_TRUE(folder.exists(QStringLiteral("browser/pins/pin-001-focus.png")));
    EXPECT_EQ(QImage(folder.path(QStringLiteral("browser/pins/pin-001-focus.png"))).size(), QSize(132, 72));
    for (const SOPStep &step : document.steps) {
        EXPECT_EQ(step.id, step.id.toLower());
        EXPECT_EQ(step.id.size(), 36);
    }
    EXPECT_EQ(document.createdAt, folder.session.createdAt);
    EXPECT_EQ(document.sessionID, folder.session.id);
    EXPECT_EQ(SOPDocBuilder::load(folder.session).steps.size(), document.steps.size());
}

TEST_F(RealisticCapture, ClickScreenshotsFollowTheSharedCounterNotTheClickOrdinal)
{
    // The last click is the third click but step number 4; number 3 is the Refund click's picture.
    const SOPDocument document = makeDraft(folder.session, readEvents(folder.session.eventsPath()), {});
    EXPECT_EQ(document.steps[0].originalScreenshotPath, QStringLiteral("clicks/click-001.png"));
    EXPECT_EQ(document.steps[3].originalScreenshotPath, QStringLiteral("clicks/click-003.png"));
    EXPECT_EQ(document.steps[5].originalScreenshotPath, QStringLiteral("clicks/click-004.png"));
}

TEST_F(RealisticCapture, AStoredDocumentIsNeverDraftedAgain)
{
    SOPDocBuilder::makeInitialDraft(folder.session);
    QFile::remove(folder.path(QStringLiteral("clicks/click-004.png")));
    folder.writeText(QStringLiteral("sop.md"), QStringLiteral("stale"));
    const QString storedJson = folder.readText(QStringLiteral("sop.json"));

    const SOPDocument again = SOPDocBuilder::makeInitialDraft(folder.session);

    EXPECT_EQ(again.steps[5].originalScreenshotPath, std::nullopt);
    EXPECT_FALSE(folder.readText(QStringLiteral("sop.md")).contains(QStringLiteral("click-004")));
    EXPECT_TRUE(folder.readText(QStringLiteral("sop.md")).startsWith(QStringLiteral("# Refund an order\n")));
    EXPECT_EQ(folder.readText(QStringLiteral("sop.json")), storedJson);

    folder.writeText(QStringLiteral("sop.json"), QStringLiteral("{\"schema\":1}"));
    EXPECT_THROW(SOPDocBuilder::makeInitialDraft(folder.session), TandrelError);
    EXPECT_EQ(folder.readText(QStringLiteral("sop.json")), QStringLiteral("{\"schema\":1}"));
}

class SOPDraftBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override { useUtcAndCLocale(); }
};

TEST_F(SOPDraftBuilderTest, AnEmptySessionGivesAnEmptyDocument)
{
    SessionFolder folder { QStringLiteral(" \n ") };
    folder.writeBytes(QStringLiteral("video/walkthrough.mp4"), QByteArray("movie"));
    const SOPDocument document = SOPDocBuilder::makeInitialDraft(folder.session);
    EXPECT_EQ(document.title, QStringLiteral("Untitled SOP"));
    EXPECT_TRUE(document.steps.isEmpty());
    EXPECT_TRUE(document.notes.isEmpty());
    EXPECT_TRUE(document.purpose.isEmpty());
    EXPECT_EQ(document.sourceMedia.videoPath, QStringLiteral("video/walkthrough.mp4"));
    EXPECT_EQ(document.sourceMedia.narrationAudioPath, std::nullopt);
    EXPECT_EQ(folder.readText(QStringLiteral("sop.md")),
        QStringLiteral(
            "# Untitled SOP\n\n## Source media\n\n- Walkthrough video: `video/walkthrough.mp4`\n\n"));

    SessionFolder named { QStringLiteral("  Spaced name ") };
    EXPECT_EQ(makeDraft(named.session, {}, {}).title, QStringLiteral("  Spaced name "));
}

TEST_F(SOPDraftBuilderTest, EventsAreDraftedInTimeOrderAndTimedFromTheStart)
{
    SessionFolder folder;
    const QList<Event> events {
        click(T0 + 50, QStringLiteral("Late")),
        click(T0 + 20, QStringLiteral("Tie A")),
        click(T0 + 20, QStringLiteral("Tie B")),
        startEvent(T0 + 10),
        click(T0 + 5, QStringLiteral("Before start")),
    };
    const SOPDocument document = makeDraft(folder.session, events, {});
    EXPECT_EQ(instructionsOf(document),
        (QStringList { "Click Before start", "Click Tie A", "Click Tie B", "Click Late" }));
    EXPECT_EQ(document.steps[0].timecode, 0.0);
    EXPECT_EQ(document.steps[1].timecode, 10.0);
    EXPECT_EQ(document.steps[3].timecode, 40.0);
    EXPECT_EQ(document.steps[2].source.eventIndex, 2);

    // Without a start record the session's creation time is the origin.
    const SOPDocument noStart = makeDraft(folder.session, { click(T0 + 7.5, QStringLiteral("X")) }, {});
    EXPECT_EQ(noStart.steps[0].timecode, 7.5);
}

TEST_F(SOPDraftBuilderTest, TypingRunsSplitByControlAndHideSensitiveKeys)
{
    SessionFolder folder;
    folder.writeImage(QStringLiteral("clicks/click-001.png"));
    const Event between = click(T0 + 6, QStringLiteral("Next"));
    QList<Event> events { startEvent(T0) };
    for (int i = 0; i < 5; ++i)
        events.append(key(T0 + 1 + i * 0.1, QStringLiteral("a"), QStringLiteral("Name")));
    events.append(between);
    events.append(clickScreenshotAnnotation(between, 1));
    events.append(key(T0 + 7, QStringLiteral("h"), QStringLiteral("Password"), true));
    events.append(key(T0 + 7.1, QStringLiteral("[REDACTED]"), QStringLiteral("Password"), true));
    events.append(key(T0 + 8, QStringLiteral("x"), QStringLiteral("  ")));
    events.append(key(T0 + 8.1, QStringLiteral("x"), QStringLiteral("  "), false, QStringLiteral("Firefox"),
        QStringLiteral("Another window")));

    const SOPDocument document = makeDraft(folder.session, events, {});
    EXPECT_EQ(instructionsOf(document),
        (QStringList { "Enter information in Name", "Click Next", "Enter sensitive information in Password",
            "Enter information", "Enter information" }));
    EXPECT_EQ(document.steps[1].originalScreenshotPath, QStringLiteral("clicks/click-001.png"));
    EXPECT_EQ(document.steps[0].timecode, 1.0);
    EXPECT_EQ(document.steps[0].source.eventIndex, 1);
    EXPECT_EQ(document.steps[0].originalScreenshotPath, std::nullopt);
    const QString json = QString::fromUtf8(TandrelJson::encodePretty(document.toJson()));
    EXPECT_FALSE(json.contains(QStringLiteral("REDACTED")));
    EXPECT_FALSE(json.contains(QStringLiteral("\"h\"")));
}

// A hidden key as the capture logs it: the marker, the reason in its meta, and
// no element when the element was not known to receive it.
Event hiddenKey(double ts, std::optional<KeyRedactionReason> reason, std::optional<QString> app,
    std::optional<QString> window = QStringLiteral("Terminal"))
{
    Event result = key(ts, QStringLiteral("[REDACTED]"), std::nullopt, false, app, window);
    result.ax.reset();
    if (reason)
        KeyRedactionReasons::record(result, *reason);
    return result;
}

struct HiddenTypingCase
{
    const char *what;
    QList<Event> typing;
    QStringList instructions;
};

class SOPHiddenTypingTest : public ::testing::TestWithParam<HiddenTypingCase>
{
};

// Why keys were hidden decides what the step says: secret input stays
// "sensitive", typing that could not be recorded says so.
TEST_P(SOPHiddenTypingTest, StepsSayWhyKeysAreMissing)
{
    useUtcAndCLocale();
    const HiddenTypingCase &c = GetParam();
    SessionFolder folder;
    QList<Event> events { startEvent(T0) };
    events.append(c.typing);
    const SOPDocument document = makeDraft(folder.session, events, {});
    EXPECT_EQ(instructionsOf(document), c.instructions) << c.what;
    const QString json = QString::fromUtf8(TandrelJson::encodePretty(document.toJson()));
    EXPECT_FALSE(json.contains(QStringLiteral("REDACTED"))) << c.what;
}

Event secretKey(double ts)
{
    Event result = key(ts, QStringLiteral("[REDACTED]"), QStringLiteral("Password"), true);
    KeyRedactionReasons::record(result, KeyRedactionReason::secureField);
    return result;
}

INSTANTIATE_TEST_SUITE_P(Table, SOPHiddenTypingTest,
    ::testing::Values(
        HiddenTypingCase { "terminal without accessibility",
            { hiddenKey(T0 + 1, KeyRedactionReason::noAccessibility, QStringLiteral("XTerm")),
                hiddenKey(T0 + 1.1, KeyRedactionReason::noAccessibility, QStringLiteral("XTerm")) },
            { "Type in XTerm (keys not recorded)" } },
        HiddenTypingCase { "unreadable field of a window without an application name",
            { hiddenKey(T0 + 1, KeyRedactionReason::unknownFocus, std::nullopt, QStringLiteral("Tk")) },
            { "Type in Tk (keys not recorded)" } },
        HiddenTypingCase { "bare desktop",
            { hiddenKey(T0 + 1, KeyRedactionReason::unknownFocus, std::nullopt, std::nullopt) },
            { "Type in the focused window (keys not recorded)" } },
        HiddenTypingCase { "password field", { secretKey(T0 + 1), secretKey(T0 + 1.1) },
            { "Enter sensitive information in Password" } },
        HiddenTypingCase { "a log written before reasons were kept reads as before",
            { hiddenKey(T0 + 1, std::nullopt, QStringLiteral("XTerm")) }, { "Enter sensitive information" } },
        HiddenTypingCase { "an unknown reason counts as sensitive",
            { withMeta(hiddenKey(T0 + 1, std::nullopt, QStringLiteral("XTerm")),
                { { "redaction", "somethingNew" } }) },
            { "Enter sensitive information" } },
        // A grabbing prompt over a window: the keys went to the prompt, not to
        // the window's field, and the typing before and after stays apart.
        HiddenTypingCase { "grabbing prompt between typing in a field",
            { key(T0 + 1, QStringLiteral("A"), QStringLiteral("Notes"), false, QStringLiteral("Zenity"),
                  QStringLiteral("Notes")),
                hiddenKey(T0 + 2, KeyRedactionReason::keyboardGrab, QStringLiteral("Zenity"),
                    QStringLiteral("Notes")),
                hiddenKey(T0 + 2.1, KeyRedactionReason::keyboardGrab, QStringLiteral("Zenity"),
                    QStringLiteral("Notes")),
                key(T0 + 3, QStringLiteral("B"), QStringLiteral("Notes"), false, QStringLiteral("Zenity"),
                    QStringLiteral("Notes")) },
            { "Enter information in Notes", "Type in a prompt that held the keyboard (keys not recorded)",
                "Enter information in Notes" } },
        HiddenTypingCase { "grab over a terminal splits from its unrecorded typing",
            { hiddenKey(T0 + 1, KeyRedactionReason::noAccessibility, QStringLiteral("XTerm")),
                hiddenKey(T0 + 2, KeyRedactionReason::keyboardGrab, QStringLiteral("XTerm")) },
            { "Type in XTerm (keys not recorded)",
                "Type in a prompt that held the keyboard (keys not recorded)" } }),
    [](const ::testing::TestParamInfo<HiddenTypingCase> &info) { return std::to_string(info.index); });

TEST_F(SOPDraftBuilderTest, LabelsComeFromThePinThenTheAccessibilitySnapshot)
{
    SessionFolder folder;
    BrowserPin pin = browserPin(1, T0 + 1.5, BrowserEvidenceSource::click);
    pin.ariaName = QStringLiteral("  ");
    pin.visibleText = QStringLiteral(" Save draft ");
    const SOPDocument document = makeDraft(
        folder.session, { click(T0 + 1, QStringLiteral("ignored")), click(T0 + 30, std::nullopt) }, { pin });
    EXPECT_EQ(instructionsOf(document), (QStringList { "Click Save draft", "Click the indicated control" }));
    EXPECT_EQ(document.steps[0].url, QStringLiteral("https://shop.example/orders/881"));
    EXPECT_EQ(document.steps[0].window, QStringLiteral("Orders"));
    EXPECT_EQ(document.steps[0].source.browserPinIndex, 1);
}

TEST_F(SOPDraftBuilderTest, AWebPinEventWithoutItsPinUsesItsOwnScreenshot)
{
    SessionFolder folder;
    folder.writeImage(QStringLiteral("pins/pin-9.png"));
    folder.writeImage(QStringLiteral("pins/pin-9-focus.png"));
    BrowserPin named = browserPin(4, T0 + 100, BrowserEvidenceSource::mark);
    const SOPDocument document = makeDraft(
        folder.session, { startEvent(T0), webPinEvent(T0 + 3, 9), webPinEvent(T0 + 4, 4) }, { named });
    ASSERT_EQ(document.steps.size(), 2);
    EXPECT_EQ(document.steps[0].instruction, QStringLiteral("Use the indicated web control"));
    EXPECT_EQ(document.steps[0].originalScreenshotPath, QStringLiteral("pins/pin-9.png"));
    EXPECT_EQ(document.steps[0].focusedScreenshotPath, QStringLiteral("pins/pin-9-focus.png"));
    EXPECT_EQ(document.steps[0].source.browserPinIndex, 9);
    EXPECT_EQ(document.steps[0].app, QStringLiteral("Tandrel Browser"));
    // The browser pin of index 4 is the pin of the second event, never a step of its own.
    EXPECT_EQ(document.steps[1].source.browserPinIndex, 4);
    EXPECT_EQ(document.steps[1].url, QStringLiteral("https://shop.example/cart"));
}

TEST_F(SOPDraftBuilderTest, StandalonePinsStandWhereTheirTimeFalls)
{
    SessionFolder folder;
    QList<Event> events { startEvent(T0), click(T0 + 2, QStringLiteral("One")) };
    events.append(key(T0 + 5, QStringLiteral("a"), QStringLiteral("Field")));
    events.append(key(T0 + 7, QStringLiteral("b"), QStringLiteral("Field")));
    events.append(click(T0 + 10, QStringLiteral("Two")));
    BrowserPin between = browserPin(1, T0 + 3, BrowserEvidenceSource::mark);
    between.tagName = QStringLiteral("H1");
    BrowserPin duringTyping = browserPin(2, T0 + 6, std::nullopt);
    duringTyping.ariaName = QStringLiteral("Total");
    BrowserPin last = browserPin(3, T0 + 99, BrowserEvidenceSource::mark);
    const SOPDocument document = makeDraft(folder.session, events, { last, duringTyping, between });
    EXPECT_EQ(instructionsOf(document),
        (QStringList { "Click One", "Use H1", "Enter information in Field", "Use Total", "Click Two",
            "Use the indicated web control" }));
    EXPECT_EQ(document.steps[1].app, QStringLiteral("Browser"));
    EXPECT_EQ(document.steps[1].window, QStringLiteral("Order 881 - Shop admin"));
    EXPECT_EQ(document.steps[1].timecode, 3.0);
}

TEST_F(SOPDraftBuilderTest, BrowserScreenshotPathsOutsideTheSessionAreNeverRead)
{
    SessionFolder folder;
    const QString outside = folder.tempRoot() + QStringLiteral("/secret.png");
    QImage(100, 100, QImage::Format_RGB32).save(outside, "PNG");
    folder.writeImage(QStringLiteral("clicks/click-001.png"));
    QStringList cropped;
    const SOPDocBuilder::detail::FocusCropper recordingCropper
        = [&](const QString &path, const BrowserBounds &, double) {
              cropped.append(path);
              return std::optional<QString>();
          };
    QList<BrowserPin> pins;
    for (const QString &path :
        { QStringLiteral("../secret.png"), outside, QStringLiteral("browser/../../secret.png") }) {
        BrowserPin pin = browserPin(pins.size() + 1, T0 + 50 + pins.size(), BrowserEvidenceSource::mark);
        pin.screenshotPath = path;
        pin.bounds = BrowserBounds { 1, 1, 5, 5 };
        BrowserViewport viewport;
        viewport.devicePixelRatio = 1;
        pin.viewport = viewport;
        pins.append(pin);
    }
    const Event first = click(T0 + 1, QStringLiteral("Go"));
    Event withOwnPath
        = withMeta(click(T0 + 2, QStringLiteral("Own")), { { "clickScreenshot", "/etc/hosts" } });
    const SOPDocument document = makeDraft(folder.session, { first, withOwnPath }, pins, recordingCropper);

    EXPECT_TRUE(cropped.isEmpty()) << cropped.join(QLatin1Char(',')).toStdString();
    for (const SOPStep &step : document.steps) {
        EXPECT_EQ(step.originalScreenshotPath, std::nullopt) << step.instruction.toStdString();
        EXPECT_EQ(step.focusedScreenshotPath, std::nullopt);
    }
    EXPECT_FALSE(QFileInfo::exists(folder.tempRoot() + QStringLiteral("/secret-focus.png")));
}

TEST_F(SOPDraftBuilderTest, ADamagedPinFileDoesNotStopTheDraft)
{
    SessionFolder folder;
    BrowserPin pin = browserPin(1, T0 + 1.2, BrowserEvidenceSource::click);
    pin.ariaName = QStringLiteral("Checkout");
    writePin(folder, pin);
    folder.writeText(QStringLiteral("browser/pins/pin-002.json"), QStringLiteral("{ broken"));
    folder.writeEvents({ startEvent(T0), click(T0 + 1, QStringLiteral("From accessibility")) });
    const SOPDocument document = SOPDocBuilder::makeInitialDraft(folder.session);
    ASSERT_EQ(document.steps.size(), 1);
    // The other pin files are still read, so the click keeps its page element.
    EXPECT_EQ(document.steps[0].instruction, QStringLiteral("Click Checkout"));
}

TEST_F(SOPDraftBuilderTest, AddressesLoseQueryAndFragmentOnly)
{
    using SOPDocBuilder::detail::sanitizedURL;
    const QList<QPair<std::optional<QString>, std::optional<QString>>> cases {
        { std::nullopt, std::nullopt },
        { QStringLiteral("https://a.example:8443/p/q?x=1#top"),
            QStringLiteral("https://a.example:8443/p/q") },
        { QStringLiteral("  https://a.example/p#frag  "), QStringLiteral("https://a.example/p") },
        { QStringLiteral("https://a.example/p"), QStringLiteral("https://a.example/p") },
        { QStringLiteral("   "), QStringLiteral("   ") },
        { QStringLiteral(" not an address "), QStringLiteral(" not an address ") },
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(sanitizedURL(input), expected) << input.value_or(QStringLiteral("<absent>")).toStdString();
}

} // namespace
