#include "Core/TandrelJson.h"
#include "Core/TandrelError.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TandrelJson, PrettyOutputSortsKeysAndLeavesSlashesAlone)
{
    QJsonObject object { { "zeta", "a/b" }, { "alpha", 1 }, { "mid", QJsonArray { 1.5, true } } };
    const QByteArray pretty = TandrelJson::encodePretty(object);
    EXPECT_EQ(pretty,
        QByteArray("{\n  \"alpha\" : 1,\n  \"mid\" : [\n    1.5,\n    true\n  ],\n"
                   "  \"zeta\" : \"a/b\"\n}"));
    EXPECT_EQ(TandrelJson::encodeLine(object), QByteArray(R"({"alpha":1,"mid":[1.5,true],"zeta":"a/b"})"));
}

TEST(TandrelJson, NonFiniteNumbersFailTheEncode)
{
    for (double bad : { std::nan(""), std::numeric_limits<double>::infinity() }) {
        QJsonObject object { { "x", bad } };
        EXPECT_THROW(TandrelJson::encodePretty(object), JsonEncodingError);
        EXPECT_THROW(TandrelJson::encodeLine(object), JsonEncodingError);
    }
}

TEST(TandrelJson, NumbersUseShortestRoundTripDigits)
{
    EXPECT_EQ(TandrelJson::encodeLine(QJsonArray { 1741000000.123, 3.0, 0.1, -2.5 }),
        QByteArray("[1741000000.123,3,0.1,-2.5]"));
    // Whole values stay positional; exponents only outside [1e-4, 1e16).
    EXPECT_EQ(TandrelJson::encodeLine(QJsonArray { 1741000000.0, 1e15, -0.0001, 1e16, 0.00001, 0.0 }),
        QByteArray("[1741000000,1000000000000000,-0.0001,1e+16,1e-05,0]"));
    // Whole numbers past 2^53, as a file gives them, keep every digit.
    const QByteArray large = "[314574511111111111,-9223372036854775808,9223372036854775807,9007199254740993]";
    EXPECT_EQ(TandrelJson::encodeLine(QJsonDocument::fromJson(large).array()), large);
    EXPECT_EQ(TandrelJson::encodeLine(QJsonArray { qint64(1) << 60 }), QByteArray("[1152921504606846976]"));
}

TEST(TandrelJson, StringsEscapeControlCharactersOnly)
{
    // U+FEFF is escaped: read raw at a string's start, Qt takes it for a byte order mark and drops it.
    const QJsonArray marked { QStringLiteral("\uFEFFnotes.md"), QStringLiteral("a\uFEFF") };
    EXPECT_EQ(TandrelJson::encodeLine(marked), QByteArray(R"(["\ufeffnotes.md","a\ufeff"])"));
    EXPECT_EQ(QJsonDocument::fromJson(TandrelJson::encodePretty(marked)).array(), marked);
    EXPECT_EQ(TandrelJson::encodeLine(QJsonArray { QString::fromUtf8("q\"\\\n\x01 é/") }),
        QByteArray("[\"q\\\"\\\\\\n\\u0001 \xc3\xa9/\"]"));
}

TEST(TandrelJson, DatesDropTheFractionOfASecond)
{
    const QDateTime date = QDateTime::fromString("2025-03-01T14:05:09.750Z", Qt::ISODateWithMs);
    EXPECT_EQ(TandrelJson::formatDate(date), "2025-03-01T14:05:09Z");
    const auto back = TandrelJson::parseDate("2025-03-01T14:05:09Z");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toMSecsSinceEpoch() % 1000, 0);
    EXPECT_EQ(back->toSecsSinceEpoch(), date.toSecsSinceEpoch());
}

TEST(TandrelJson, DateParsingIsStrict)
{
    for (const char *bad : { "2025-03-01", "2025-03-01T14:05:09.5Z", "yesterday", "2025-03-01 14:05:09Z" })
        EXPECT_FALSE(TandrelJson::parseDate(bad)) << bad;
    EXPECT_TRUE(TandrelJson::parseDate("2025-03-01T15:05:09+01:00"));
}

TEST(TandrelJson, DoubleTextMatchesTheApplicationsTexts)
{
    const struct
    {
        double value;
        const char *text;
    } cases[] = { { 1.0, "1.0" }, { 0.0, "0.0" }, { 1741000000.123, "1741000000.123" }, { 0.1, "0.1" },
        { -2.5, "-2.5" }, { 1e16, "1e+16" }, { 0.00001, "1e-05" }, { 1741000000, "1741000000.0" } };
    for (const auto &c : cases)
        EXPECT_EQ(TandrelJson::doubleText(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(TandrelJson, StringsOutsideAsciiAreUtf8)
{
    const QString cases[] = {QString::fromUtf8("caf\xc3\xa9 \xe2\x8c\x98 \xf0\x9f\x98\x80 end"),
                             QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac\x1f")};
    for (const QString &text : cases) {
        QByteArray out;
        TandrelJson::appendString(out, text);
        QByteArray expected = '"' + text.toUtf8() + '"';
        expected.replace("\x1f", "\\u001f");
        EXPECT_EQ(out, expected);
    }
    // Half a surrogate pair cannot be UTF-8: it becomes U+FFFD rather than a stray byte.
    QByteArray lone;
    TandrelJson::appendString(lone, QString(QChar(0xd800)) + "x" + QString(QChar(0xdc00)));
    EXPECT_EQ(lone, QByteArray("\"\xef\xbf\xbdx\xef\xbf\xbd\""));
}
