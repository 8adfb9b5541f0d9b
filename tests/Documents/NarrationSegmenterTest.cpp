#include "Documents/NarrationSegmenter.h"

#include "DocumentTestSupport.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace tandrel::test;

namespace {

constexpr double T0 = 1740837900.0;

QList<qint64> indexes(const QList<NarrationSegment> &segments)
{
    QList<qint64> result;
    for (const NarrationSegment &segment : segments)
        result.append(segment.index);
    return result;
}

QStringList texts(const QList<NarrationSegment> &segments)
{
    QStringList result;
    for (const NarrationSegment &segment : segments)
        result.append(segment.text);
    return result;
}

TEST(NarrationSegmenterTest, WithoutTimedPiecesTheFirstStepCarriesTheWholeTranscript)
{
    const QList<Event> steps { click(T0 + 1), click(T0 + 5), webPinEvent(T0 + 9, 3) };
    const auto segments = NarrationSegmenter::segment(steps, {}, T0 + 2, QStringLiteral("  whole talk \n"));
    EXPECT_EQ(indexes(segments), (QList<qint64> { 1, 2, 3 }));
    EXPECT_EQ(texts(segments), (QStringList { "  whole talk \n", "", "" }));
    EXPECT_EQ(segments[0].relativeTime, 0.0);
    EXPECT_EQ(segments[1].relativeTime, 3.0);
    EXPECT_EQ(segments[2].clickTimestamp, T0 + 9);
    for (const NarrationSegment &segment : segments)
        EXPECT_FALSE(segment.toJson().contains(QStringLiteral("utterances")));
    EXPECT_TRUE(NarrationSegmenter::segment({}, {}, T0, QStringLiteral("talk")).isEmpty());
}

TEST(NarrationSegmenterTest, PiecesWithoutStepsFormOneSegment)
{
    const auto segments = NarrationSegmenter::segment({},
        { { 2.0, 1.0, QStringLiteral(" hello ") }, { 4.0, 1.0, QStringLiteral("\n") },
            { 5.0, 1.0, QStringLiteral("world") } },
        T0, QStringLiteral("hello world"));
    ASSERT_EQ(segments.size(), 1);
    EXPECT_EQ(segments[0].index, 1);
    EXPECT_EQ(segments[0].clickTimestamp, T0 + 2);
    EXPECT_EQ(segments[0].relativeTime, 2.0);
    EXPECT_EQ(segments[0].text, QStringLiteral("hello world"));
    EXPECT_EQ(segments[0].utterances->size(), 2);
    EXPECT_TRUE(NarrationSegmenter::segment({}, { { 1, 1, QStringLiteral(" ") } }, T0, QString()).isEmpty());
}

TEST(NarrationSegmenterTest, EachPieceGoesToTheStepNearestItsMidpoint)
{
    // Step times from the narration start: 0 (clamped, the click came first), 10, 20.
    const QList<Event> steps { click(T0 - 5), click(T0 + 10), click(T0 + 20) };
    const QList<VoiceTranscriptionSegment> pieces {
        { -3.0, 2.0, QStringLiteral("before the start") }, // midpoint -2: nearest is step 1
        { 4.0, 2.0, QStringLiteral("halfway") }, // midpoint 5: a tie, the earlier step
        { 14.0, 2.0, QStringLiteral("  later  ") }, // midpoint 15: a tie again
        { 18.0, 4.0, QStringLiteral("   ") }, // blank: dropped entirely
    };
    const auto segments = NarrationSegmenter::segment(steps, pieces, T0, QString());
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(texts(segments), (QStringList { "before the start halfway", "later", "" }));
    EXPECT_EQ(segments[0].relativeTime, 0.0);
    EXPECT_EQ(segments[0].utterances->at(0).relativeTime, 0.0);
    EXPECT_EQ(segments[0].utterances->at(0).timestamp, T0);
    EXPECT_EQ(segments[1].utterances->at(0), (NarrationUtterance { T0 + 14, 14, QStringLiteral("later") }));
    ASSERT_TRUE(segments[2].utterances);
    EXPECT_TRUE(segments[2].utterances->isEmpty());
    EXPECT_TRUE(segments[2].toJson().contains(QStringLiteral("utterances")));
}

TEST(NarrationSegmenterTest, StepsAreNumberedByTheCaptureCounterNotByLogPosition)
{
    // Click 1, in-app pin 2, click 3; the pin's line reached the log after click 3's.
    const Event first = click(T0 + 1);
    Event third = click(T0 + 9);
    third.x = 80;
    const QList<Event> log { event(Event::Kind::start, T0), first, clickScreenshotAnnotation(first, 1), third,
        clickScreenshotAnnotation(third, 3), webPinEvent(T0 + 5, 2), event(Event::Kind::stop, T0 + 12) };
    const QList<Event> steps = NarrationSegmenter::stepEvents(log);
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[0].ts, T0 + 1);
    EXPECT_EQ(steps[1].kind, Event::Kind::webPin);
    EXPECT_EQ(steps[2].ts, T0 + 9);

    // A click without its annotation takes the number left free for it.
    const QList<Event> unannotated { click(T0 + 9), webPinEvent(T0 + 5, 1), click(T0 + 1) };
    const QList<Event> ordered = NarrationSegmenter::stepEvents(unannotated);
    EXPECT_EQ(ordered[0].kind, Event::Kind::webPin);
    EXPECT_EQ(ordered[1].ts, T0 + 1);
    EXPECT_EQ(ordered[2].ts, T0 + 9);
}

TEST(NarrationSegmenterTest, BuildWritesTheFileEvenWhenEmpty)
{
    SessionFolder folder;
    EXPECT_TRUE(NarrationSegmenter::build(folder.session, {}, T0, QString()).isEmpty());
    EXPECT_EQ(folder.readText(QStringLiteral("narration/segments.json")), QStringLiteral("[]"));

    const Event only = click(T0 + 3);
    folder.writeEvents({ event(Event::Kind::start, T0), only, clickScreenshotAnnotation(only, 1),
        event(Event::Kind::key, T0 + 4) });
    const auto segments = NarrationSegmenter::build(
        folder.session, { { 1.0, 1.0, QStringLiteral("Click here") } }, T0, QStringLiteral("Click here"));
    ASSERT_EQ(segments.size(), 1);
    EXPECT_EQ(folder.readText(QStringLiteral("narration/segments.json")),
        QStringLiteral(
            "[\n  {\n    \"clickTimestamp\" : 1740837903,\n    \"index\" : 1,\n    \"relativeTime\" : 3,\n"
            "    \"text\" : \"Click here\",\n    \"utterances\" : [\n      {\n"
            "        \"relativeTime\" : 1,\n        \"text\" : \"Click here\",\n"
            "        \"timestamp\" : 1740837901\n      }\n    ]\n  }\n]"));
    EXPECT_EQ(NarrationSegmenter::read(folder.session), segments);
}

TEST(NarrationSegmenterTest, AFileInTheWayOfTheFolderIsLoggedNotThrown)
{
    SessionFolder folder;
    folder.writeEvents({ click(T0 + 1) });
    folder.writeText(QStringLiteral("narration"), QStringLiteral("a file, not a folder"));
    const auto segments = NarrationSegmenter::build(folder.session, {}, T0, QStringLiteral("talk"));
    EXPECT_EQ(segments.size(), 1);
    EXPECT_EQ(folder.readText(QStringLiteral("narration")), QStringLiteral("a file, not a folder"));
}

TEST(NarrationSegmenterTest, StrictReadingRejectsTheWholeFile)
{
    SessionFolder folder;
    EXPECT_EQ(NarrationSegmenter::read(folder.session), std::nullopt);
    folder.writeText(QStringLiteral("narration/segments.json"),
        QStringLiteral("[{\"index\":1,\"clickTimestamp\":1,\"relativeTime\":0,\"text\":\"a\"},"
                       "{\"index\":2,\"clickTimestamp\":1,\"relativeTime\":0}]"));
    EXPECT_EQ(NarrationSegmenter::read(folder.session), std::nullopt);
    folder.writeText(QStringLiteral("narration/segments.json"),
        QStringLiteral(
            "[{\"index\":1,\"clickTimestamp\":1,\"relativeTime\":0,\"text\":\"a\",\"extra\":true}]"));
    ASSERT_TRUE(NarrationSegmenter::read(folder.session));
    EXPECT_EQ(NarrationSegmenter::read(folder.session)->at(0).utterances, std::nullopt);
}

} // namespace
