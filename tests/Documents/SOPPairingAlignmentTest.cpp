#include "Documents/SOPDraftAssembly.h"

#include "DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tandrel::test;
using SOPDocBuilder::detail::alignNarration;
using SOPDocBuilder::detail::browserClickPinsByEventIndex;
using SOPDocBuilder::detail::orderedEvents;

namespace {

constexpr double T0 = 1740837900.0;

BrowserPin clickPin(qint64 index, double timestamp, std::optional<QString> url = std::nullopt,
    BrowserEvidenceSource source = BrowserEvidenceSource::click)
{
    BrowserPin pin;
    pin.index = index;
    pin.timestamp = timestamp;
    pin.url = url;
    pin.source = source;
    return pin;
}

Event clickAt(double ts, std::optional<QString> url = std::nullopt)
{
    Event result = click(ts);
    result.url = url;
    return result;
}

// Event offset → pin index, as a readable map.
QMap<qsizetype, qint64> pairing(
    const QList<BrowserPin> &pins, const QList<Event> &events, const QSet<qint64> &eventBacked = {})
{
    QMap<qsizetype, qint64> result;
    const auto map = browserClickPinsByEventIndex(pins, orderedEvents(events), eventBacked);
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        result.insert(it.key(), it.value().index);
    return result;
}

TEST(SOPPinPairingTest, PairsByTimeWindowOrdinalAndPage)
{
    const QString page = QStringLiteral("https://shop.example/cart");
    struct Case
    {
        const char *name;
        QList<BrowserPin> pins;
        QList<Event> events;
        QMap<qsizetype, qint64> expected;
    };
    const QList<Case> cases {
        { "1.5 s apart on the same page apart from the query",
            { clickPin(7, T0 + 11.5, page + QStringLiteral("?a=1")) },
            { clickAt(T0 + 10, page + QStringLiteral("#x")) }, { { 0, 7 } } },
        { "exactly 2.0 s pairs", { clickPin(7, T0 + 12) }, { clickAt(T0 + 10) }, { { 0, 7 } } },
        { "2.001 s does not", { clickPin(7, T0 + 12.001) }, { clickAt(T0 + 10) }, {} },
        { "far away but the ordinal equals the index", { clickPin(2, T0 + 50, page) },
            { clickAt(T0 + 1, page), clickAt(T0 + 2, page) }, { { 1, 2 } } },
        { "ordinal match on another page stays unpaired",
            { clickPin(2, T0 + 50, QStringLiteral("https://other.example/")) },
            { clickAt(T0 + 1, page), clickAt(T0 + 2, page) }, {} },
        { "same instant, different pages", { clickPin(1, T0 + 10, QStringLiteral("https://other.example/")) },
            { clickAt(T0 + 10, page) }, {} },
        { "an address that doesn't parse is compared as written",
            { clickPin(1, T0 + 10, QStringLiteral("not an address")) }, { clickAt(T0 + 10, page) }, {} },
        { "a pin without an address pairs on time alone", { clickPin(1, T0 + 10) },
            { clickAt(T0 + 10, page) }, { { 0, 1 } } },
        { "equal distance: the nearer ordinal wins", { clickPin(2, T0 + 10) },
            { clickAt(T0 + 9), clickAt(T0 + 11) }, { { 1, 2 } } },
        { "equal distance and ordinal gap: the earlier click", { clickPin(2, T0 + 10, page) },
            { clickAt(T0 + 9, page), clickAt(T0 + 9.5, QStringLiteral("https://other.example/")),
                clickAt(T0 + 11, page) },
            { { 0, 2 } } },
        { "two pins near one click: the earlier pin takes it, the other its next best",
            { clickPin(9, T0 + 10.5), clickPin(8, T0 + 10.2) }, { clickAt(T0 + 10), clickAt(T0 + 11.5) },
            { { 0, 8 }, { 1, 9 } } },
        { "equal pin times: the lower index first", { clickPin(9, T0 + 10), clickPin(8, T0 + 10) },
            { clickAt(T0 + 10) }, { { 0, 8 } } },
        { "marked pins and pins without a source never pair",
            { clickPin(1, T0 + 10, std::nullopt, BrowserEvidenceSource::mark) }, { clickAt(T0 + 10) }, {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(pairing(c.pins, c.events), c.expected) << "case: " << c.name;

    BrowserPin noSource = clickPin(1, T0 + 10);
    noSource.source.reset();
    EXPECT_TRUE(pairing({ noSource }, { clickAt(T0 + 10) }).isEmpty());
    EXPECT_TRUE(pairing({ clickPin(3, T0 + 10) }, { clickAt(T0 + 10) }, { 3 }).isEmpty());
    // Offsets are log positions, also when the log is out of time order.
    EXPECT_EQ(pairing({ clickPin(1, T0 + 30) }, { clickAt(T0 + 30), clickAt(T0 + 1) }),
        (QMap<qsizetype, qint64> { { 0, 1 } }));
}

SOPStep stepWith(bool eventBacked)
{
    SOPStep step;
    step.id = QStringLiteral("s");
    if (eventBacked)
        step.source.eventIndex = 0;
    return step;
}

NarrationSegment timedSegment(QList<QPair<double, QString>> pieces)
{
    NarrationSegment segment;
    QList<NarrationUtterance> utterances;
    for (const auto &[time, text] : pieces)
        utterances.append({ time, time - T0, text });
    segment.utterances = utterances;
    return segment;
}

TEST(SOPNarrationAlignmentTest, PlacesTextsWithinThreeSecondsOfTheBestStep)
{
    // Steps: 0 click at +10, 1 standalone pin at +20, 2 click at +26, 3 click at +32, 4 text entry (no
    // timeline).
    QList<SOPStep> steps { stepWith(true), stepWith(false), stepWith(true), stepWith(true), stepWith(true) };
    const QList<VisualTimelineEntry> timeline { { 0, T0 + 10 }, { 1, T0 + 20 }, { 2, T0 + 26 },
        { 3, T0 + 32 } };
    const QList<NarrationSegment> segments {
        timedSegment({ { T0 + 12.9, QStringLiteral("  within reach\n") },
            { T0 + 23, QStringLiteral("tie goes to the click") },
            { T0 + 29, QStringLiteral("tie goes to the earlier click") },
            { T0 + 10.5, QStringLiteral("second piece") }, { T0 + 3.0, QStringLiteral("too early") },
            { T0 + 40, QStringLiteral(" \n ") }, { std::nan(""), QStringLiteral("no time") } }),
    };
    const QStringList notes = alignNarration(segments, QStringLiteral("unused transcript"), timeline, steps);
    EXPECT_EQ(steps[0].narration, QStringLiteral("within reach second piece"));
    EXPECT_EQ(steps[1].narration, std::nullopt);
    EXPECT_EQ(steps[2].narration, QStringLiteral("tie goes to the click tie goes to the earlier click"));
    EXPECT_EQ(steps[3].narration, std::nullopt);
    EXPECT_EQ(steps[4].narration, std::nullopt);
    EXPECT_EQ(notes, (QStringList { "too early", "no time" }));
}

TEST(SOPNarrationAlignmentTest, FallsBackToTheTranscriptOnlyWhenNoPieceHasText)
{
    const QList<VisualTimelineEntry> timeline { { 0, T0 + 1 } };
    QList<SOPStep> steps { stepWith(true) };
    NarrationSegment empty;
    empty.clickTimestamp = T0 + 1;
    empty.text = QStringLiteral("   ");
    const QString audioOnly = QStringLiteral("(audio only - no transcript)\n\nno speech recognized\n");

    EXPECT_EQ(alignNarration({}, QStringLiteral("  \n whole talk \n"), timeline, steps),
        QStringList { "whole talk" });
    EXPECT_EQ(alignNarration({}, std::nullopt, timeline, steps), QStringList {});
    EXPECT_EQ(alignNarration({}, QStringLiteral(" \n "), timeline, steps), QStringList {});
    EXPECT_EQ(alignNarration({ empty, timedSegment({}) }, audioOnly, timeline, steps),
        QStringList { "(audio only - no transcript)\n\nno speech recognized" });
    EXPECT_EQ(steps[0].narration, std::nullopt);

    // The untimed form: the first segment carries the whole transcript at its step's time.
    NarrationSegment whole;
    whole.clickTimestamp = T0 + 1;
    whole.text = QStringLiteral(" all of it ");
    EXPECT_TRUE(alignNarration({ whole, empty }, QStringLiteral("ignored"), timeline, steps).isEmpty());
    EXPECT_EQ(steps[0].narration, QStringLiteral("all of it"));
}

} // namespace
