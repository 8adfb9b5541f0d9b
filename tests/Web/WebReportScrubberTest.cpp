#include "Web/WebReportScrubber.h"

#include <QJsonArray>
#include <gtest/gtest.h>

TEST(WebReportScrubber, MasksAndCapsEveryStringAndKeepsTheShape)
{
    const QJsonObject payload {
        { "url", "https://shop.test/cart?session=abc#top" },
        { "tagName", QString(150, QLatin1Char('b')) },
        { "outerHTML", "<p>card 4111 1111 1111 1111</p>" },
        { "visibleText", "as the page gave it" },
        { "note", "password=hunter2" },
        { "bounds", QJsonObject { { "left", 1.5 }, { "top", 2 } } },
        { "computedStyles",
            QJsonObject { { QString(120, QLatin1Char('k')), QString(600, QLatin1Char('v')) } } },
        { "links", QJsonArray { "mail a@b.test", 3, true } },
        { "nested", QJsonObject { { "source", "https://cdn.test/a.js?key=1" } } },
    };
    const QJsonObject scrubbed = WebReportScrubber::scrub(payload);
    EXPECT_EQ(scrubbed.value("url").toString(), QStringLiteral("https://shop.test/cart"));
    EXPECT_EQ(scrubbed.value("tagName").toString(), QString(100, QLatin1Char('b')));
    EXPECT_EQ(scrubbed.value("visibleText").toString(), QStringLiteral("card [REDACTED_CARD]"));
    EXPECT_EQ(scrubbed.value("note").toString(), QStringLiteral("password=[REDACTED]"));
    EXPECT_EQ(scrubbed.value("bounds").toObject(), payload.value("bounds").toObject());
    EXPECT_EQ(scrubbed.value("computedStyles").toObject(),
        (QJsonObject { { QString(100, QLatin1Char('k')), QString(500, QLatin1Char('v')) } }));
    EXPECT_EQ(scrubbed.value("links").toArray(), (QJsonArray { "mail [REDACTED_EMAIL]", 3, true }));
    EXPECT_EQ(scrubbed.value("nested").toObject().value("source").toString(),
        QStringLiteral("https://cdn.test/a.js"));
}
