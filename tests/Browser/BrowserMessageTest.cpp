#include "Browser/BrowserCompanionMessage.h"
#include "Browser/BrowserCompanionResponse.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

BrowserJSONValue payload(const char *json)
{
    return BrowserJSONValue(QJsonDocument::fromJson(json).object());
}

} // namespace

TEST(BrowserJSONValue, ReadersConvertBetweenTextAndNumbers)
{
    const auto value = payload(R"({"index":4,"text":"4","flag":true,"selector":12,"half":0.5,
        "obj":{"a":1},"arr":[1],"nul":null,"bad":"4x","big":"1e300","neg":-2.9})");
    EXPECT_EQ(value.number("index"), 4.0);
    EXPECT_EQ(value.number("text"), 4.0);
    EXPECT_EQ(value.number("flag"), std::nullopt);
    EXPECT_EQ(value.number("bad"), std::nullopt);
    EXPECT_EQ(value.string("selector"), QString("12.0"));
    EXPECT_EQ(value.string("half"), QString("0.5"));
    EXPECT_EQ(value.string("flag"), QString("true"));
    EXPECT_EQ(value.string("obj"), std::nullopt);
    EXPECT_EQ(value.string("nul"), std::nullopt);
    EXPECT_TRUE(value.object("obj").has_value());
    EXPECT_FALSE(value.object("arr").has_value());
    EXPECT_FALSE(value.object("text").has_value());
    EXPECT_EQ(value.integer("neg"), -2);
    EXPECT_EQ(value.integer("big"), std::nullopt); // cannot become a 64-bit integer: treated as missing
    const auto dictionary = value.stringDictionary();
    EXPECT_EQ(dictionary.value("index"), "4.0");
    EXPECT_FALSE(dictionary.contains("obj"));
    EXPECT_FALSE(dictionary.contains("nul"));
}

TEST(BrowserJSONValue, NonObjectPayloadsGiveNothing)
{
    for (const QJsonValue &json : { QJsonValue(), QJsonValue("text"), QJsonValue(QJsonArray { 1 }) }) {
        const BrowserJSONValue value(json);
        EXPECT_FALSE(value.string("a"));
        EXPECT_FALSE(value.number("a"));
        EXPECT_TRUE(value.stringDictionary().isEmpty());
    }
}

TEST(BrowserCompanionMessage, DecodesOnlyWellFormedMessages)
{
    const struct {
        const char *json;
        bool decodes;
    } cases[] = {
        { R"({"schema":1,"kind":"hello","timestamp":1.5,"payload":null})", true },
        { R"({"schema":1,"kind":"pin","timestamp":1,"payload":{},"tab":null,"sessionID":"s"})", true },
        { R"({"schema":1,"kind":"pin","timestamp":1,"payload":{},"tab":{"title":"T","id":3}})", true },
        { R"({"schema":1,"kind":"hello","timestamp":1})", false },          // payload missing
        { R"({"schema":1.5,"kind":"hello","timestamp":1,"payload":1})", false },
        { R"({"schema":1,"kind":"Hello","timestamp":1,"payload":1})", false }, // case matters
        { R"({"schema":1,"kind":"hellox","timestamp":1,"payload":1})", false },
        { R"({"schema":1,"kind":"hello","timestamp":"1","payload":1})", false },
        { R"({"schema":1,"kind":"hello","timestamp":1,"payload":1,"sessionID":5})", false },
        { R"({"schema":1,"kind":"hello","timestamp":1,"payload":1,"tab":"x"})", false },
        { R"(not json)", false },
        { R"([1,2])", false },
    };
    for (const auto &c : cases) {
        bool decoded = true;
        try {
            BrowserCompanionMessage::decode(c.json);
        } catch (const TandrelError &error) {
            decoded = false;
            EXPECT_FALSE(error.description().isEmpty());
        }
        EXPECT_EQ(decoded, c.decodes) << c.json;
    }
}

TEST(BrowserCompanionResponse, LeavesAbsentMembersOut)
{
    BrowserCompanionResponse response;
    response.accepted = true;
    response.message = QStringLiteral("stored");
    EXPECT_EQ(TandrelJson::encodeLine(response.toJson()), QByteArray(R"({"accepted":true,"message":"stored"})"));
    response.sessionID = QStringLiteral("s1");
    response.recordingActive = false;
    EXPECT_EQ(TandrelJson::encodeLine(response.toJson()),
              QByteArray(R"({"accepted":true,"message":"stored","recordingActive":false,"sessionID":"s1"})"));
}
