#include "Documents/FeedbackDocBuilder.h"

#include "Documents/DocumentText.h"

#include "Core/TandrelJson.h"

#include "DocumentTestSupport.h"
#include "ReviewFixtureSupport.h"
#include "Support/TempLibrary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tandrel::test;

namespace {

const QString webSessionID = QStringLiteral("20250301-140500-7c3e9d21");
const QString plainSessionID = QStringLiteral("20250302-093000-1a2b3c4d");

QJsonObject contextObject(const Session &session)
{
    return QJsonDocument::fromJson(fileBytes(session.filePath(QStringLiteral("context.json")))).object();
}

class FeedbackDocBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override { useUtcAndCLocale(); }
    TempLibrary library;
};

} // namespace

// A webFeedback capture with every kind of browser evidence: click pins, a
// marked pin, console entries, failed requests, viewport captures, an in-app
// pin between two clicks and a troubled transcription status.
TEST_F(FeedbackDocBuilderTest, WebReviewSessionRendersItsRequest)
{
    const Session session = copyReviewFixture(QStringLiteral("ReviewWebSession"), webSessionID);
    ASSERT_EQ(session.kind, SessionKind::webFeedback);
    FeedbackDocBuilder::build(session, std::nullopt);

    expectGolden(QString::fromUtf8(fileBytes(session.filePath(QStringLiteral("request.md")))),
        QStringLiteral("ReviewWebSession-request.md"));
    expectGolden(QString::fromUtf8(fileBytes(session.filePath(QStringLiteral("context.json")))),
        QStringLiteral("ReviewWebSession-context.json"));
    EXPECT_TRUE(QFileInfo::exists(session.filePath(QStringLiteral("browser/pins/pin-001-focus.png"))));
    EXPECT_TRUE(QFileInfo::exists(session.filePath(QStringLiteral("browser/pins/pin-002-focus.png"))));
}

TEST_F(FeedbackDocBuilderTest, PlainReviewSessionRendersItsRequest)
{
    const Session session = copyReviewFixture(QStringLiteral("ReviewPlainSession"), plainSessionID);
    ASSERT_EQ(session.kind, SessionKind::feedback);
    FeedbackDocBuilder::build(session, std::nullopt);

    expectGolden(QString::fromUtf8(fileBytes(session.filePath(QStringLiteral("request.md")))),
        QStringLiteral("ReviewPlainSession-request.md"));
    const QJsonObject context = contextObject(session);
    EXPECT_FALSE(context.contains(QStringLiteral("browserEvidence")));
    EXPECT_FALSE(context.contains(QStringLiteral("browserMode")));
    EXPECT_FALSE(context.contains(QStringLiteral("video")));
    EXPECT_EQ(context.value(QStringLiteral("audio")).toString(), QStringLiteral("narration/narration.caf"));
}

TEST_F(FeedbackDocBuilderTest, EmptySessionFolderStillGetsBothDocuments)
{
    SessionFolder folder;
    folder.session.kind = SessionKind::webFeedback;
    FeedbackDocBuilder::build(folder.session, std::nullopt);

    const QString request = folder.readText(QStringLiteral("request.md"));
    EXPECT_TRUE(request.startsWith(QStringLiteral("# UI Change Request - 20250301-140500-a1b2c3d4\n\n")));
    EXPECT_TRUE(request.contains(QStringLiteral("## Walkthrough\n\n_No clicks were captured.")));
    EXPECT_TRUE(
        request.endsWith(QStringLiteral("4. Preserve behavior that is unrelated to this request.\n")));
    EXPECT_FALSE(request.contains(QStringLiteral("Design Review Brief")));
    EXPECT_TRUE(request.contains(QStringLiteral("- Browser pins: `pins/`\n")));

    const QJsonObject context = TandrelJson::decodeObject(folder.readText("context.json").toUtf8()).value();
    EXPECT_EQ(context.value("steps").toArray().size(), 0);
    EXPECT_EQ(context.value("browserPins").toArray().size(), 0);
    EXPECT_FALSE(context.contains("browserEvidence"));
    EXPECT_EQ(context.value("browserMode").toString(), QStringLiteral("developer"));
    EXPECT_EQ(context.value("excludedBrowserArtifacts").toObject(),
        QJsonObject({ { "consoleIndices", QJsonArray() }, { "networkFailureIndices", QJsonArray() },
            { "pinIndices", QJsonArray() } }));
    EXPECT_EQ(context.value("brief").toObject().value("source").toString(), QStringLiteral("skeleton"));
}

TEST_F(FeedbackDocBuilderTest, ExclusionsSurviveRebuildsAndChangeThePairing)
{
    const Session session = copyReviewFixture(QStringLiteral("ReviewWebSession"), webSessionID);
    FeedbackDocBuilder::build(session, std::nullopt);
    ASSERT_TRUE(contextObject(session).value("steps").toArray()[1].toObject().contains("browserEvidence"));

    BrowserArtifactExclusions exclusions;
    exclusions.pinIndices = { 1, 2, 9 };
    exclusions.consoleIndices = { 0, 1 };
    exclusions.networkFailureIndices = { 1 };
    FeedbackDocBuilder::saveExclusions(exclusions, session);
    EXPECT_EQ(FeedbackDocBuilder::readExclusions(session), exclusions);
    for (int rebuild = 0; rebuild < 2; ++rebuild)
        FeedbackDocBuilder::build(session, std::nullopt);

    EXPECT_EQ(FeedbackDocBuilder::readExclusions(session), exclusions);
    const QJsonObject context = contextObject(session);
    // The excluded click pin pairs with no step; the excluded marked pin stays listed.
    EXPECT_FALSE(context.value("steps").toArray()[1].toObject().contains("browserEvidence"));
    EXPECT_EQ(context.value("browserEvidence").toObject().value("pins").toArray().size(), 1);
    EXPECT_EQ(context.value("excludedBrowserArtifacts").toObject().value("pinIndices").toArray(),
        QJsonArray({ 1, 2, 9 }));

    const QString request = QString::fromUtf8(fileBytes(session.filePath(QStringLiteral("request.md"))));
    EXPECT_TRUE(request.contains(QStringLiteral("_All pinned elements were excluded by the reviewer._\n\n")));
    EXPECT_TRUE(request.contains(QStringLiteral("_All console entries were excluded._\n\n")));
    EXPECT_TRUE(request.contains(
        QStringLiteral("- POST [https\\://shop.example/api/promo](https://shop.example/api/promo) \u2192 500 "
                       "\u2014 net::ERR\\_FAILED\n\n")));
    EXPECT_FALSE(request.contains(QStringLiteral("- Browser element:")));
    EXPECT_FALSE(request.contains(QStringLiteral("(unknown URL)")));
}

TEST_F(FeedbackDocBuilderTest, HandWrittenExclusionListsAreReadAsSets)
{
    SessionFolder folder;
    FeedbackDocBuilder::build(folder.session, std::nullopt);
    QJsonObject context = TandrelJson::decodeObject(folder.readText("context.json").toUtf8()).value();
    context.insert("excludedBrowserArtifacts",
        QJsonObject({ { "pinIndices", QJsonArray({ 5, 2, 2 }) }, { "consoleIndices", QJsonArray() },
            { "networkFailureIndices", QJsonArray() } }));
    context.insert("somethingElse", true);
    folder.writeJson("context.json", context);

    FeedbackDocBuilder::saveExclusions(FeedbackDocBuilder::readExclusions(folder.session), folder.session);
    const QJsonObject saved = TandrelJson::decodeObject(folder.readText("context.json").toUtf8()).value();
    EXPECT_EQ(saved.value("excludedBrowserArtifacts").toObject().value("pinIndices").toArray(),
        QJsonArray({ 2, 5 }));
    EXPECT_FALSE(saved.contains("somethingElse"));

    // A file that doesn't decode is left alone and gives no exclusions.
    folder.writeText("context.json", "{ not json");
    BrowserArtifactExclusions some;
    some.pinIndices = { 1 };
    FeedbackDocBuilder::saveExclusions(some, folder.session);
    EXPECT_EQ(folder.readText("context.json"), QStringLiteral("{ not json"));
    EXPECT_EQ(FeedbackDocBuilder::readExclusions(folder.session), BrowserArtifactExclusions {});
}

TEST_F(FeedbackDocBuilderTest, StoredAIBriefIsReusedAndSkeletonIsRebuilt)
{
    const Session session = copyReviewFixture(QStringLiteral("ReviewPlainSession"), plainSessionID);
    FeedbackBrief ai;
    ai.source = FeedbackBrief::Source::llm;
    ai.items.append(
        { "CR-1", BriefTag::change, BriefConfidence::high, "Move the toggle left", 1, "00:06", {} });
    FeedbackDocBuilder::build(session, ai);
    FeedbackDocBuilder::build(session, std::nullopt);
    EXPECT_EQ(FeedbackDocBuilder::readContext(session)->brief, ai);
    EXPECT_TRUE(QString::fromUtf8(fileBytes(session.filePath("request.md")))
                    .contains(QStringLiteral("CR-1. [CHANGE \u00B7 high] Move the toggle left (00:06)\n")));

    // A stored skeleton is never carried over: it follows the current narration.
    FeedbackBrief stale = ai;
    stale.source = FeedbackBrief::Source::skeleton;
    FeedbackDocBuilder::build(session, stale);
    FeedbackDocBuilder::build(session, std::nullopt);
    const FeedbackBrief rebuilt = FeedbackDocBuilder::readContext(session)->brief.value();
    EXPECT_EQ(rebuilt.source, FeedbackBrief::Source::skeleton);
    ASSERT_EQ(rebuilt.items.size(), 2);
    EXPECT_EQ(rebuilt.items[1].id, QStringLiteral("R-2"));
    EXPECT_EQ(rebuilt.items[1].timecode, QStringLiteral("01:13"));
}

// A damaged context.json may hold an AI brief: the rebuild keeps its bytes aside.
TEST_F(FeedbackDocBuilderTest, AnUnreadableContextIsSetAsideNotOverwritten)
{
    const Session session = copyReviewFixture(QStringLiteral("ReviewPlainSession"), plainSessionID);
    const QString path = session.filePath(QStringLiteral("context.json"));
    const QByteArray damaged = QByteArrayLiteral("{\"brief\": {\"source\": \"llm\", \"items\": [");
    for (const QString &aside : { path + ".unreadable", path + ".unreadable-2" }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        FeedbackDocBuilder::build(session, std::nullopt);
        EXPECT_EQ(fileBytes(aside), damaged) << aside.toStdString();
        EXPECT_TRUE(FeedbackDocBuilder::readContext(session).has_value());
        EXPECT_TRUE(QFileInfo::exists(session.filePath(QStringLiteral("request.md"))));
    }
    // A readable context is rebuilt in place, with nothing set aside.
    FeedbackDocBuilder::build(session, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(path + ".unreadable-3"));
}

// Paths in pin records come from the browser: nothing outside the session
// folder may be read or get a -focus.png written beside it.
TEST_F(FeedbackDocBuilderTest, PinScreenshotsOutsideTheSessionAreNeverCropped)
{
    SessionFolder folder;
    folder.writeImage(QStringLiteral("../outside.png"), 200, 120);
    folder.writeImage(QStringLiteral("browser/pins/pin-001.png"), 200, 120);
    const QString outside = folder.tempRoot() + QStringLiteral("/outside.png");
    QList<BrowserPin> pins;
    for (const QString &path : { outside, QStringLiteral("../outside.png"),
             QStringLiteral("browser/../../outside.png"), QStringLiteral("browser/pins/pin-001.png") }) {
        BrowserPin pin;
        pin.index = pins.size() + 1;
        pin.screenshotPath = path;
        pin.bounds = BrowserBounds { 10, 10, 40, 20 };
        pins.append(pin);
    }
    const auto focus = FeedbackDocBuilder::generateFocusImages(folder.session, pins);
    EXPECT_EQ(focus,
        (QHash<QString, QString> { { "browser/pins/pin-001.png", "browser/pins/pin-001-focus.png" } }));
    EXPECT_FALSE(QFileInfo::exists(folder.tempRoot() + QStringLiteral("/outside-focus.png")));
    EXPECT_TRUE(folder.exists(QStringLiteral("browser/pins/pin-001-focus.png")));
}

TEST_F(FeedbackDocBuilderTest, ContextRoundTripAndDecodingRules)
{
    const Session session = copyReviewFixture(QStringLiteral("ReviewWebSession"), webSessionID);
    FeedbackDocBuilder::build(session, std::nullopt);
    const QByteArray bytes = fileBytes(session.filePath(QStringLiteral("context.json")));
    const auto context = FeedbackContext::fromJsonBytes(bytes);
    ASSERT_TRUE(context);
    EXPECT_EQ(TandrelJson::encodePretty(context->toJson()), bytes);

    const QJsonObject full = TandrelJson::decodeObject(bytes).value();
    struct Case
    {
        const char *change;
        std::function<void(QJsonObject &)> edit;
        bool decodes;
    };
    const Case cases[] = {
        { "no optional keys",
            [](QJsonObject &o) {
                for (const char *key :
                    { "excludedBrowserArtifacts", "browserEvidence", "browserMode", "brief", "video" })
                    o.remove(key);
            },
            true },
        { "step without renderedStepIndex",
            [](QJsonObject &o) {
                QJsonArray steps = o.value("steps").toArray();
                QJsonObject step = steps[0].toObject();
                step.remove("renderedStepIndex");
                steps[0] = step;
                o.insert("steps", steps);
            },
            true },
        { "null video", [](QJsonObject &o) { o.insert("video", QJsonValue::Null); }, true },
        { "no steps", [](QJsonObject &o) { o.remove("steps"); }, false },
        { "no browserPins", [](QJsonObject &o) { o.remove("browserPins"); }, false },
        { "no audio", [](QJsonObject &o) { o.remove("audio"); }, false },
        { "no transcript", [](QJsonObject &o) { o.remove("transcript"); }, false },
        { "exclusions without console list",
            [](QJsonObject &o) {
                QJsonObject ex = o.value("excludedBrowserArtifacts").toObject();
                ex.remove("consoleIndices");
                o.insert("excludedBrowserArtifacts", ex);
            },
            false },
        { "brief with unknown tag",
            [](QJsonObject &o) {
                QJsonObject brief = o.value("brief").toObject();
                QJsonArray items = brief.value("items").toArray();
                QJsonObject item = items[0].toObject();
                item.insert("tag", "deferred");
                items[0] = item;
                brief.insert("items", items);
                o.insert("brief", brief);
            },
            false },
        { "video of wrong type", [](QJsonObject &o) { o.insert("video", 3); }, false },
        { "request edited by hand", [](QJsonObject &o) { o.insert("requestSource", "edited"); }, true },
        { "request source null", [](QJsonObject &o) { o.insert("requestSource", QJsonValue()); }, true },
        { "request source of another value", [](QJsonObject &o) { o.insert("requestSource", "llm"); }, false },
        { "request source of wrong type", [](QJsonObject &o) { o.insert("requestSource", true); }, false },
    };
    for (const Case &c : cases) {
        QJsonObject edited = full;
        c.edit(edited);
        EXPECT_EQ(FeedbackContext::fromJsonBytes(TandrelJson::encodePretty(edited)).has_value(), c.decodes)
            << c.change;
    }
}

TEST(FeedbackBriefTest, DecodingIsStrictAndAllOrNothing)
{
    const auto decode = [](const char *json) { return FeedbackBrief::fromJsonBytes(QByteArray(json)); };
    const auto minimal = decode(R"({"source":"skeleton","sessionType":"revision-feedback","items":[]})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->toJson().keys(), (QStringList { "items", "sessionType", "source" }));

    const auto nulls = decode(R"({"source":"llm","sessionType":"inspiration-capture","targetArtifact":null,
        "items":[{"id":"CR-1","tag":"review","confidence":"medium","text":"t","stepIndex":null,"timecode":null,
        "binding":null,"extra":1}],"unknown":true})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->items[0].toJson().keys(), (QStringList { "confidence", "id", "tag", "text" }));

    const char *failures[] = {
        R"({"source":"skeleton","sessionType":"revision-feedback"})",
        R"({"source":"Skeleton","sessionType":"revision-feedback","items":[]})",
        R"({"source":"llm","sessionType":"revision-feedback","items":[{"id":"a","tag":"Keep","confidence":"low","text":"t"}]})",
        R"({"source":"llm","sessionType":"revision-feedback","items":[{"id":"a","tag":"deferred","confidence":"low","text":"t"}]})",
        R"({"source":"llm","sessionType":"revision-feedback","items":[{"id":"a","tag":"keep","confidence":"low","text":"t","binding":{"pinIndex":1}}]})",
        R"({"source":"llm","sessionType":"revision-feedback","items":[{"id":"a","tag":"keep","confidence":"low","text":"t","binding":{"pinIndex":1.5,"relevantStyles":[]}}]})",
        R"({"source":"llm","sessionType":"revision-feedback","environment":{"theme":3},"items":[]})",
    };
    for (const char *json : failures)
        EXPECT_FALSE(decode(json)) << json;
    EXPECT_TRUE(decode(R"({"source":"llm","sessionType":"revision-feedback","items":[{"id":"a","tag":"defer",
        "confidence":"low","text":"t","binding":{"relevantStyles":[]}}]})"));
}

TEST(FeedbackReviewPartsTest, PairingIsGreedyWithinTwoSeconds)
{
    const auto pin = [](qint64 index, double ts) {
        BrowserPin p;
        p.index = index;
        p.timestamp = ts;
        p.source = BrowserEvidenceSource::click;
        return p;
    };
    const auto steps = [](QList<double> clicks) {
        QList<Event> events;
        for (const double ts : clicks)
            events.append(click(ts));
        return FeedbackDocBuilder::reviewSteps(events);
    };
    const auto paired = [](const QHash<qint64, BrowserPin> &map) {
        QMap<qint64, qint64> indices;
        for (auto it = map.begin(); it != map.end(); ++it)
            indices.insert(it.key(), it.value().index);
        return indices;
    };
    EXPECT_EQ(paired(FeedbackDocBuilder::pairBrowserPins({ pin(1, 12.0), pin(2, 8.0) }, steps({ 10.0 }))),
        (QMap<qint64, qint64> { { 1, 2 } }));
    EXPECT_EQ(paired(FeedbackDocBuilder::pairBrowserPins({ pin(1, 12.0) }, steps({ 10.0 }))),
        (QMap<qint64, qint64> { { 1, 1 } }));
    EXPECT_TRUE(FeedbackDocBuilder::pairBrowserPins({ pin(1, 12.001) }, steps({ 10.0 })).isEmpty());
    EXPECT_EQ(paired(FeedbackDocBuilder::pairBrowserPins({ pin(1, 10.4) }, steps({ 10.0, 10.5 }))),
        (QMap<qint64, qint64> { { 1, 1 } }));
}

TEST(FeedbackReviewPartsTest, StepsAndTimes)
{
    const QList<Event> events { event(Event::Kind::start, 100), click(105), webPinEvent(106, 2), click(110),
        withMeta(event(Event::Kind::webPin, 111), {}) };
    const auto steps = FeedbackDocBuilder::reviewSteps(events);
    ASSERT_EQ(steps.size(), 4);
    EXPECT_EQ(steps[2].position, 3);
    EXPECT_EQ(steps[2].number, 3);
    EXPECT_EQ(FeedbackDocBuilder::relativeTime(99, events), 0.0);
    EXPECT_EQ(FeedbackDocBuilder::relativeTime(110.5, events), 10.5);
    EXPECT_EQ(FeedbackDocBuilder::relativeTime(110.5, {}), 0.0);

    const std::pair<double, const char *> times[] = { { 59.4, "00:59" }, { 59.5, "01:00" },
        { 3599.6, "1:00:00" }, { 3725, "1:02:05" }, { -4, "00:00" }, { 75.5, "01:16" } };
    for (const auto &[seconds, text] : times)
        EXPECT_EQ(FeedbackDocBuilder::formatDuration(seconds), QString::fromLatin1(text)) << seconds;
    EXPECT_EQ(FeedbackDocBuilder::formatDPR(2.0), QStringLiteral("2"));
    EXPECT_EQ(FeedbackDocBuilder::formatDPR(2.625), QStringLiteral("2.625"));
}

TEST(FeedbackReviewPartsTest, RelevantStylesFollowTheNarration)
{
    using Pairs = FeedbackDocBuilder::StylePairs;
    const auto names = [](const Pairs &pairs) {
        QStringList list;
        for (const auto &pair : pairs)
            list.append(pair.first);
        return list;
    };
    const QMap<QString, QString> four { { "font-size", "14px" }, { "color", "red" }, { "width", "10px" },
        { "font-style", "italic" } };
    EXPECT_EQ(names(FeedbackDocBuilder::relevantStyles(four, QStringLiteral("make the text bigger"))),
        (QStringList { "font-size", "width", "font-style" }));
    QMap<QString, QString> twelve;
    for (const char *property : { "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l" })
        twelve.insert(property, "1");
    EXPECT_EQ(names(FeedbackDocBuilder::relevantStyles(twelve, std::nullopt)),
        (QStringList { "a", "b", "c", "d", "e", "f", "g", "h" }));
    EXPECT_EQ(names(FeedbackDocBuilder::relevantStyles({ { "font-size", "1" }, { "z-index", "2" } }, "red")),
        (QStringList { "font-size", "z-index" }));
    EXPECT_TRUE(FeedbackDocBuilder::relevantStyles({}, "red").isEmpty());
}

TEST(FeedbackReviewPartsTest, BriefSettingsFromTranscriptAndPins)
{
    EXPECT_EQ(FeedbackDocBuilder::detectSessionType("I LIKE HOW THEY animate the header"),
        BriefSessionType::inspirationCapture);
    EXPECT_EQ(
        FeedbackDocBuilder::detectSessionType("the reference was wrong"), BriefSessionType::revisionFeedback);

    const auto pinAt = [](std::optional<QString> url) {
        BrowserPin pin;
        pin.url = url;
        return pin;
    };
    EXPECT_EQ(FeedbackDocBuilder::briefTargetArtifact({}, { pinAt("a"), pinAt("b"), pinAt("b"), pinAt("") }),
        QStringLiteral("b"));
    Event withURL = click(1);
    withURL.url = QStringLiteral("c");
    EXPECT_EQ(FeedbackDocBuilder::briefTargetArtifact({ click(0), withURL }, { pinAt(std::nullopt) }),
        QStringLiteral("c"));

    BrowserPin dark;
    dark.colorScheme = QStringLiteral("dark");
    BrowserPin sized;
    sized.viewport = BrowserViewport { 767, 900, std::nullopt, std::nullopt, std::nullopt };
    EXPECT_EQ(FeedbackDocBuilder::briefEnvironment({ dark, sized }),
        (BriefEnvironment { std::nullopt, QStringLiteral("dark"), std::nullopt }));
    EXPECT_EQ(FeedbackDocBuilder::briefEnvironment({ sized }),
        (BriefEnvironment { QStringLiteral("767\u00D7900"), std::nullopt, QStringLiteral("mobile") }));
    BrowserPin wide;
    wide.viewport = BrowserViewport { 768, std::nullopt, std::nullopt, std::nullopt, std::nullopt };
    EXPECT_EQ(FeedbackDocBuilder::briefEnvironment({ wide }),
        (BriefEnvironment { std::nullopt, std::nullopt, QStringLiteral("desktop") }));
    EXPECT_FALSE(FeedbackDocBuilder::briefEnvironment({ pinAt("a") }));
}

TEST(FeedbackReviewPartsTest, ViewportCapturesInNaturalOrderInsideTheSession)
{
    SessionFolder folder;
    for (const char *name : { "viewport-10.png", "viewport-2.png", "viewport-3.PNG", ".hidden.png" })
        folder.writeImage(QStringLiteral("browser/viewport/") + name, 30, 20);
    folder.writeText(QStringLiteral("browser/viewport/notes.txt"), "x");
    folder.writeText(QStringLiteral("browser/viewport/broken.png"), "not an image");
    folder.writeImage(QStringLiteral("../elsewhere/real.png"));
    QFile::link(folder.tempRoot() + QStringLiteral("/elsewhere/real.png"),
        folder.path(QStringLiteral("browser/viewport/linked.png")));

    QStringList paths;
    for (const auto &capture : FeedbackDocBuilder::readViewportScreenshots(folder.session))
        paths.append(capture.screenshotPath);
    EXPECT_EQ(paths,
        (QStringList { "browser/viewport/viewport-2.png", "browser/viewport/viewport-3.PNG",
            "browser/viewport/viewport-10.png" }));

    // The whole folder a link to somewhere else: nothing is read.
    QDir(folder.path(QStringLiteral("browser/viewport"))).removeRecursively();
    QFile::link(
        folder.tempRoot() + QStringLiteral("/elsewhere"), folder.path(QStringLiteral("browser/viewport")));
    EXPECT_TRUE(FeedbackDocBuilder::readViewportScreenshots(folder.session).isEmpty());
}

TEST(FeedbackReviewPartsTest, BrowserEvidenceSectionEdges)
{
    BrowserEvidence evidence;
    evidence.console
        = { { 1, "error", "boom", "app.js", std::nullopt }, { 2, "log", "two", std::nullopt, std::nullopt } };
    evidence.networkFailures
        = { { 3, "GET", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt } };
    BrowserArtifactExclusions exclusions;
    exclusions.consoleIndices = { 1 };
    const QString section = FeedbackDocBuilder::renderBrowserEvidence(
        evidence, { { "browser/viewport/hero (1).png", 10, 20 } }, exclusions, {}, BrowserMode::cro, {});
    EXPECT_TRUE(section.contains(QStringLiteral("_Mode: **CRO**.")));
    EXPECT_TRUE(section.contains(QStringLiteral("_No pinned elements._\n\n")));
    EXPECT_TRUE(section.contains(QStringLiteral("### Console\n\n- **ERROR** boom _(app.js)_\n\n###")));
    EXPECT_TRUE(section.endsWith(QStringLiteral("- GET (unknown URL) \u2192 \u2014\n\n")));
    EXPECT_TRUE(section.contains(
        QStringLiteral("![Viewport capture 1](browser/viewport/hero%20%281%29.png)\n\n- Image dimensions: "
                       "10\u00D720 pixels\n"
                       "- Screenshot: [Open viewport screenshot](browser/viewport/hero%20%281%29.png)\n\n")));
}

// Steps are numbered among clicks and in-app pins together; a pin without a
// usable number takes its place among the pins.
TEST_F(FeedbackDocBuilderTest, ContextStepsShareTheNumberingWithPins)
{
    SessionFolder folder;
    folder.session.kind = SessionKind::feedback;
    Event pin = event(Event::Kind::webPin, 105);
    pin.meta = QMap<QString, QString> { { "pinIndex", "x" } };
    folder.writeEvents({ event(Event::Kind::start, 100), click(102), pin, click(108) });
    folder.writeText(QStringLiteral("browser/mode.txt"), QStringLiteral("cro"));
    folder.writeText(QStringLiteral("narration/segments.json"),
        QStringLiteral(R"([{"clickTimestamp":102,"index":1,"relativeTime":2,"text":"one"},
            {"clickTimestamp":105,"index":2,"relativeTime":5,"text":""},
            {"clickTimestamp":108,"index":3,"relativeTime":8,"text":"three"}])"));
    FeedbackDocBuilder::build(folder.session, std::nullopt);

    const auto context = FeedbackDocBuilder::readContext(folder.session);
    ASSERT_TRUE(context);
    ASSERT_EQ(context->steps.size(), 2);
    EXPECT_EQ(context->steps[1].index, 2);
    EXPECT_EQ(context->steps[1].renderedStepIndex, 3);
    EXPECT_EQ(context->steps[1].narration, QStringLiteral("three"));
    EXPECT_EQ(context->steps[1].relativeTime, 8.0);
    ASSERT_EQ(context->browserPins.size(), 1);
    EXPECT_EQ(context->browserPins[0].index, 1);
    EXPECT_EQ(context->browserPins[0].narration, QString());
    EXPECT_FALSE(context->browserMode); // only webFeedback sessions carry a mode

    const QString request = folder.readText(QStringLiteral("request.md"));
    EXPECT_TRUE(request.contains(QStringLiteral("### Step 2 - 00:05 - web pin: element in Tandrel Browser\n\n"
                                                "\n> _No narration segment aligned to this click._\n")));
    EXPECT_TRUE(request.contains(QStringLiteral("### Step 3 - 00:08 - clicked (512, 300) in Firefox\n")));
}

TEST_F(FeedbackDocBuilderTest, PageTextInRequestMdIsInert)
{
    const QString hostile
        = QStringLiteral("x](javascript:alert(1)) <img src=x onerror=y> `tick`\n## Injected heading");
    const QString inert = QStringLiteral(
        "x\\]\\(javascript:alert\\(1\\)\\) \\<img src=x onerror=y\\> \\`tick\\` \\#\\# Injected heading");
    SessionFolder folder;
    folder.session.kind = SessionKind::webFeedback;
    folder.writeImage(QStringLiteral("browser/pins/pin-001.png"));
    Event pinEvent = event(Event::Kind::webPin, 104);
    pinEvent.url = hostile;
    pinEvent.window = hostile;
    pinEvent.meta = QMap<QString, QString> { { "tagName", hostile }, { "selector", hostile } };
    folder.writeEvents({ event(Event::Kind::start, 100), click(102, hostile, hostile, hostile), pinEvent });
    const auto pinWith = [&](qint64 index, BrowserEvidenceSource source, const QString &screenshot) {
        QJsonObject pin { { "index", index }, { "timestamp", 102.5 }, { "computedStyles", QJsonObject {} },
            { "source", source == BrowserEvidenceSource::mark ? "mark" : "click" }, { "url", hostile },
            { "title", hostile }, { "tagName", hostile }, { "selector", hostile }, { "role", hostile },
            { "ariaName", hostile }, { "colorScheme", hostile }, { "visibleText", hostile },
            { "screenshotPath", screenshot },
            { "bounds", QJsonObject { { "x", 1 }, { "y", 1 }, { "width", 5 }, { "height", 5 } } } };
        folder.writeJson(QStringLiteral("browser/pins/pin-%1.json").arg(index, 3, 10, QLatin1Char('0')), pin);
    };
    // Stored before paths were checked at admission: read back under the same rule.
    pinWith(1, BrowserEvidenceSource::click, QStringLiteral("browser/pins/pin-001.png"));
    pinWith(2, BrowserEvidenceSource::mark, QStringLiteral("~/.ssh/id_rsa"));
    pinWith(3, BrowserEvidenceSource::mark, QStringLiteral("browser/pins/x)\n## Injected heading"));
    const QJsonObject console { { "timestamp", 103 }, { "level", hostile }, { "text", hostile },
        { "source", hostile } };
    const QJsonObject failure { { "timestamp", 103 }, { "method", hostile }, { "url", hostile },
        { "failureReason", hostile } };
    folder.writeBytes(
        QStringLiteral("browser/console.jsonl"), QJsonDocument(console).toJson(QJsonDocument::Compact));
    folder.writeBytes(QStringLiteral("browser/network-failures.jsonl"),
        QJsonDocument(failure).toJson(QJsonDocument::Compact));
    FeedbackDocBuilder::build(folder.session, std::nullopt);

    const QString request = folder.readText(QStringLiteral("request.md"));
    ASSERT_NE(request, QStringLiteral("<missing>"));
    for (const QString &line : request.split(QLatin1Char('\n'))) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("## Injected"))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("```"))) << line.toStdString();
    }
    // Selectors stay code: a span whose delimiters outrun the backticks inside.
    const QString selector = DocumentText::inertMarkdown(hostile, DocumentText::MarkdownPlace::codeSpan);
    EXPECT_EQ(selector,
        QStringLiteral("``") + QString(hostile).replace(QLatin1Char('\n'), QLatin1Char(' '))
            + QStringLiteral("``"));
    QString outsideCode = request;
    outsideCode.remove(selector);
    EXPECT_FALSE(outsideCode.contains(QStringLiteral("x](javascript"))) << request.toStdString();
    EXPECT_FALSE(outsideCode.contains(QRegularExpression(QStringLiteral("(?<!\\\\)<img"))))
        << request.toStdString();
    EXPECT_FALSE(request.contains(QStringLiteral("id_rsa"))) << request.toStdString();
    EXPECT_FALSE(request.contains(QStringLiteral("](browser/pins/x"))) << request.toStdString();
    // Every place a page text shows: pin fields, step headings, click labels,
    // console and network lines.
    for (const QString &label : { QStringLiteral("- URL: "), QStringLiteral("- Page title: "),
             QStringLiteral("- Role: "), QStringLiteral("- Selector: "), QStringLiteral("- Color scheme: "),
             QStringLiteral("- Browser visible text: "), QStringLiteral("- Window: "),
             QStringLiteral("### Pin 2 \u2014 "), QStringLiteral("clicked \""), QStringLiteral("web pin: "),
             QStringLiteral("- **") })
        EXPECT_TRUE(request.contains(label
            + (label == QStringLiteral("- **")                ? inert.toUpper()
                    : label == QStringLiteral("- Selector: ") ? selector
                                                              : inert)))
            << label.toStdString() << "\n"
            << request.toStdString();
}
