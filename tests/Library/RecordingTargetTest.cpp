#include "Library/RecordingTarget.h"
#include "Library/CompletedRecording.h"

#include <QTimeZone>

#include <gtest/gtest.h>

TEST(RecordingTarget, EqualityAndHashing)
{
    const auto a = RecordingTarget::projectStep("p", "s1");
    const auto b = RecordingTarget::projectStep("p", "s2");
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
    EXPECT_EQ(a, RecordingTarget::projectStep("p", "s1"));
    EXPECT_EQ(RecordingTarget::standalone(), RecordingTarget::standalone());
    EXPECT_NE(RecordingTarget::standalone(), RecordingTarget::projectStep("", ""));
}

TEST(CompletedRecording, IdsAndEquality)
{
    Session session;
    session.id = "20251211-093000-1a2b3c4d";
    const QDateTime quarter = QDateTime::fromMSecsSinceEpoch(1733909400250, QTimeZone::utc());
    const QDateTime whole = QDateTime::fromSecsSinceEpoch(1733909400, QTimeZone::utc());
    const auto first = CompletedRecording::make(session, RecordingTarget::standalone(), quarter);
    EXPECT_EQ(first.id, "20251211-093000-1a2b3c4d-1733909400.25");
    EXPECT_EQ(CompletedRecording::make(session, RecordingTarget::standalone(), whole).id,
        "20251211-093000-1a2b3c4d-1733909400.0");

    CompletedRecording later = first;
    later.completedAt = quarter.addMSecs(1);
    EXPECT_NE(first, later);
    CompletedRecording named = first;
    named.session.name = "n";
    EXPECT_NE(first, named);
    EXPECT_EQ(first, CompletedRecording::make(session, RecordingTarget::standalone(), quarter));
}
