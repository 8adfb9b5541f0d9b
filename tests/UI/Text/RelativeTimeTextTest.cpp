#include "UI/Text/RelativeTimeText.h"

#include <gtest/gtest.h>

namespace {

struct RelativeCase
{
    const char *name;
    QDateTime date;
    const char *expected;
};

const QDateTime kReference(QDate(2026, 3, 31), QTime(12, 0, 0), Qt::UTC);

class RelativeTimeTextTable : public ::testing::TestWithParam<RelativeCase>
{
};

TEST_P(RelativeTimeTextTable, NamesTheLargestWholeUnit)
{
    const RelativeCase &c = GetParam();
    EXPECT_EQ(RelativeTimeText::text(c.date, kReference, QLocale(QLocale::English, QLocale::UnitedStates)),
        QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(EnglishLongNamed, RelativeTimeTextTable,
    ::testing::Values(RelativeCase { "same", kReference, "now" },
        RelativeCase { "oneSecond", kReference.addSecs(-1), "1 second ago" },
        RelativeCase { "seconds", kReference.addSecs(-59), "59 seconds ago" },
        RelativeCase { "minuteAndAHalf", kReference.addSecs(-90), "1 minute ago" },
        RelativeCase { "hours", kReference.addSecs(-2 * 3600 - 59), "2 hours ago" },
        RelativeCase { "yesterday", kReference.addDays(-1), "yesterday" },
        RelativeCase { "almostADay", kReference.addSecs(-23 * 3600), "23 hours ago" },
        RelativeCase { "tomorrow", kReference.addDays(1), "tomorrow" },
        RelativeCase { "days", kReference.addDays(-3), "3 days ago" },
        RelativeCase { "lastWeek", kReference.addDays(-8), "last week" },
        RelativeCase { "weeks", kReference.addDays(-15), "2 weeks ago" },
        // Feb 28 to Mar 31 is one calendar month and three days.
        RelativeCase { "lastMonth", QDateTime(QDate(2026, 2, 28), QTime(12, 0), Qt::UTC), "last month" },
        RelativeCase { "months", kReference.addMonths(-5), "5 months ago" },
        RelativeCase { "years", kReference.addYears(-2).addDays(-40), "2 years ago" },
        RelativeCase { "inHours", kReference.addSecs(3 * 3600), "in 3 hours" },
        RelativeCase { "nextYear", kReference.addYears(1), "next year" }),
    [](const ::testing::TestParamInfo<RelativeCase> &info) { return std::string(info.param.name); });

TEST(RelativeTimeText, AnInvalidMomentGivesNoText)
{
    EXPECT_EQ(RelativeTimeText::text(QDateTime(), kReference), QString());
    EXPECT_EQ(RelativeTimeText::text(kReference, QDateTime()), QString());
}

TEST(RelativeTimeText, FarMomentsAreCountedNotStepped)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(RelativeTimeText::text(QDateTime(QDate(1900, 6, 1), QTime(0, 0), Qt::UTC), kReference, english),
        QStringLiteral("125 years ago"));
    // The day of the month not yet reached keeps the year and month counts one lower.
    EXPECT_EQ(
        RelativeTimeText::text(QDateTime(QDate(2025, 4, 30), QTime(12, 0), Qt::UTC), kReference, english),
        QStringLiteral("11 months ago"));
}

TEST(RelativeTimeText, FollowsTheLocale)
{
    EXPECT_EQ(RelativeTimeText::text(kReference.addDays(-1), kReference, QLocale(QLocale::German)),
        QStringLiteral("gestern"));
    EXPECT_EQ(RelativeTimeText::text(kReference.addSecs(-300), kReference, QLocale(QLocale::French)),
        QStringLiteral("il y a 5 minutes"));
}

} // namespace
