#include "Browser/CompanionAnswerFrame.h"
#include "Browser/CompanionFraming.h"
#include "Core/TandrelJson.h"

#include <gtest/gtest.h>

// The answer is written without a JSON object, yet must stay byte for byte the
// pretty JSON the extension has always received.
TEST(CompanionAnswerFrame, MatchesThePrettyEncoderByteForByte)
{
    const QString awkward = QStringLiteral("quote \" backslash \\ slash / tab \t newline \n bell \a é € 😀 ")
        + QChar(0xD800) + QStringLiteral(" lone half");
    const struct
    {
        const char *name;
        BrowserCompanionResponse response;
    } cases[] = {
        { "accepted only", { true, std::nullopt, std::nullopt, std::nullopt } },
        { "refusal outside a capture",
            { false, std::nullopt, QStringLiteral("no active browser capture session"), false } },
        { "stored in a session", { true, QStringLiteral("S1"), QStringLiteral("stored"), true } },
        { "session without message", { false, QStringLiteral("S 2"), std::nullopt, std::nullopt } },
        { "empty texts", { true, QString(), QString(), false } },
        { "awkward texts", { false, awkward, QStringLiteral("decode error: ") + awkward, true } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = CompanionFraming::frame(TandrelJson::encodePretty(c.response.toJson()));
        EXPECT_EQ(CompanionAnswerFrame::encode(c.response), expected);
    }
}
