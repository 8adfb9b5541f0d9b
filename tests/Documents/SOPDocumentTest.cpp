#include "Documents/SOPDocument.h"
#include "Core/TandrelJson.h"
#include "Documents/DocumentDecodingError.h"

#include "DocumentTestSupport.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using tandrel::test::utc;

namespace {

SOPStep step(const QString &id)
{
    SOPStep result;
    result.id = id;
    result.instruction = QStringLiteral("Do ") + id;
    result.source.kind = SOPStepSourceKind::desktopClick;
    return result;
}

SOPDocument documentWith(const QStringList &ids)
{
    SOPDocument document;
    document.sessionID = QStringLiteral("s1");
    document.title = QStringLiteral("Refund an order");
    document.createdAt = utc(QStringLiteral("2025-03-01T14:05:00Z"));
    document.updatedAt = document.createdAt;
    for (const QString &id : ids)
        document.steps.append(step(id));
    return document;
}

QStringList idsOf(const SOPDocument &document)
{
    QStringList ids;
    for (const SOPStep &s : document.steps)
        ids.append(s.id);
    return ids;
}

struct MoveCase
{
    const char *id;
    qint64 offset;
    bool moved;
    QStringList after;
};

TEST(SOPDocumentTest, MoveStepExchangesOnlyTheTwoStepsOrRefuses)
{
    const QList<MoveCase> cases {
        { "a", -1, false, { "a", "b", "c" } },
        { "c", 1, false, { "a", "b", "c" } },
        { "b", 0, true, { "a", "b", "c" } },
        { "a", 2, true, { "c", "b", "a" } },
        { "c", -1, true, { "a", "c", "b" } },
        { "missing", 1, false, { "a", "b", "c" } },
        { "a", std::numeric_limits<qint64>::max(), false, { "a", "b", "c" } },
        { "c", std::numeric_limits<qint64>::min(), false, { "a", "b", "c" } },
    };
    for (const MoveCase &c : cases) {
        SOPDocument document = documentWith({ "a", "b", "c" });
        EXPECT_EQ(document.moveStep(QString::fromLatin1(c.id), c.offset), c.moved)
            << c.id << " by " << c.offset;
        EXPECT_EQ(idsOf(document), c.after) << c.id << " by " << c.offset;
    }
}

TEST(SOPDocumentTest, DuplicateKeepsEverythingButTheIdAndRefusesTakenIds)
{
    SOPDocument document = documentWith({ "a", "b" });
    document.steps[0].narration = QStringLiteral("first we open the order");
    document.steps[0].included = false;
    document.steps[0].originalScreenshotPath = QStringLiteral("clicks/click-001.png");
    document.steps[0].source.eventIndex = 4;

    EXPECT_EQ(document.duplicateStep(QStringLiteral("a"), QStringLiteral("a2")), QStringLiteral("a2"));
    EXPECT_EQ(idsOf(document), (QStringList { "a", "a2", "b" }));
    SOPStep copy = document.steps[1];
    copy.id = QStringLiteral("a");
    EXPECT_EQ(copy, document.steps[0]);

    const SOPDocument before = document;
    EXPECT_FALSE(document.duplicateStep(QStringLiteral("a"), QStringLiteral("a")));
    EXPECT_FALSE(document.duplicateStep(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_FALSE(document.duplicateStep(QStringLiteral("zz"), QStringLiteral("new")));
    EXPECT_EQ(document, before);
}

TEST(SOPDocumentTest, AddManualStepInsertsAfterItsAnchorOrAppends)
{
    SOPDocument document = documentWith({ "a", "b" });
    EXPECT_EQ(document.addManualStep(QStringLiteral("a"), QStringLiteral("m1")), QStringLiteral("m1"));
    EXPECT_EQ(document.addManualStep(QStringLiteral("nowhere"), QStringLiteral("m2")), QStringLiteral("m2"));
    EXPECT_EQ(document.addManualStep(std::nullopt, QStringLiteral("m3")), QStringLiteral("m3"));
    EXPECT_FALSE(document.addManualStep(std::nullopt, QStringLiteral("b")));
    EXPECT_EQ(idsOf(document), (QStringList { "a", "m1", "b", "m2", "m3" }));

    SOPStep expected;
    expected.id = QStringLiteral("m1");
    expected.type = SOPStepType::action;
    expected.instruction = QStringLiteral("New step");
    expected.included = true;
    expected.source.kind = SOPStepSourceKind::manual;
    EXPECT_EQ(document.steps[1], expected);

    SOPDocument empty = documentWith({});
    EXPECT_EQ(empty.addManualStep(QStringLiteral("x"), QStringLiteral("only")), QStringLiteral("only"));
    EXPECT_EQ(idsOf(empty), QStringList { "only" });
}

TEST(SOPDocumentTest, DeleteStepAnswersTheStepThatTakesItsPlace)
{
    SOPDocument document = documentWith({ "a", "b", "c" });
    EXPECT_EQ(document.deleteStep(QStringLiteral("b")), QStringLiteral("c"));
    EXPECT_EQ(document.deleteStep(QStringLiteral("c")), QStringLiteral("a"));
    EXPECT_EQ(document.deleteStep(QStringLiteral("a")), std::nullopt);
    EXPECT_TRUE(document.steps.isEmpty());
    EXPECT_EQ(document.deleteStep(QStringLiteral("a")), std::nullopt);
}

TEST(SOPDocumentTest, EditsFindTheFirstOfRepeatedIds)
{
    SOPDocument document = documentWith({ "a", "x", "a" });
    EXPECT_TRUE(document.setStepIncluded(QStringLiteral("a"), false));
    EXPECT_FALSE(document.steps[0].included);
    EXPECT_TRUE(document.steps[2].included);
    EXPECT_FALSE(document.setStepIncluded(QStringLiteral("nope"), false));
}

TEST(SOPDocumentTest, JsonRoundTripWritesEveryRequiredKeyAndLeavesOutAbsentOnes)
{
    SOPDocument document = documentWith({ "a", "b" });
    document.purpose = QStringLiteral("Give money back");
    document.notes = { QStringLiteral("ask finance first") };
    document.steps[0].type = SOPStepType::warning;
    document.steps[0].timecode = 12.5;
    document.steps[0].url = QStringLiteral("https://shop.example/orders");
    document.steps[0].source.browserPinIndex = 3;
    document.sourceMedia.videoPath = QStringLiteral("video/walkthrough.mov");

    const QJsonObject json = document.toJson();
    EXPECT_EQ(json.value(QStringLiteral("prerequisites")), QJsonArray());
    EXPECT_EQ(json.value(QStringLiteral("createdAt")).toString(), QStringLiteral("2025-03-01T14:05:00Z"));
    const QJsonObject second = json.value(QStringLiteral("steps")).toArray().at(1).toObject();
    EXPECT_FALSE(second.contains(QStringLiteral("timecode")));
    EXPECT_FALSE(second.contains(QStringLiteral("details")));
    EXPECT_EQ(second.value(QStringLiteral("source")).toObject().keys(), QStringList { "kind" });
    EXPECT_EQ(documentWith({}).toJson().value(QStringLiteral("sourceMedia")), QJsonObject());

    const auto decoded
        = SOPDocument::fromJson(TandrelJson::decodeObject(TandrelJson::encodePretty(json)).value());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, document);
}

TEST(SOPDocumentTest, StrictDecodingFailsTheWholeDocument)
{
    const QJsonObject good = documentWith({ "a" }).toJson();
    const auto withStep = [&](const char *key, const QJsonValue &value) {
        QJsonObject object = good;
        QJsonArray steps = object.value(QStringLiteral("steps")).toArray();
        QJsonObject stepObject = steps.at(0).toObject();
        if (value.isUndefined())
            stepObject.remove(QLatin1String(key));
        else
            stepObject.insert(QLatin1String(key), value);
        steps[0] = stepObject;
        object.insert(QStringLiteral("steps"), steps);
        return object;
    };
    QJsonObject withoutNotes = good;
    withoutNotes.remove(QStringLiteral("notes"));
    QJsonObject fractionalSchema = good;
    fractionalSchema.insert(QStringLiteral("schema"), 1.5);
    QJsonObject fractionalDate = good;
    fractionalDate.insert(QStringLiteral("createdAt"), QStringLiteral("2025-03-01T14:05:00.250Z"));

    const QList<QPair<const char *, QJsonObject>> failing {
        { "no notes", withoutNotes },
        { "step type note", withStep("type", QStringLiteral("note")) },
        { "included as text", withStep("included", QStringLiteral("yes")) },
        { "no source", withStep("source", QJsonValue(QJsonValue::Undefined)) },
        { "source kind unknown", withStep("source", QJsonObject { { "kind", "keyboard" } }) },
        { "timecode as text", withStep("timecode", QStringLiteral("12")) },
        { "schema with a fraction", fractionalSchema },
        { "date with a fraction", fractionalDate },
    };
    for (const auto &[label, object] : failing) {
        EXPECT_FALSE(SOPDocument::fromJson(object)) << label;
        EXPECT_THROW(SOPDocument::decode(object), DocumentDecodingError) << label;
    }

    QJsonObject extra = withStep("color", QStringLiteral("red"));
    extra.insert(QStringLiteral("somethingNew"), 1);
    EXPECT_TRUE(SOPDocument::fromJson(extra));
    const auto nullDetails = SOPDocument::fromJson(withStep("details", QJsonValue::Null));
    ASSERT_TRUE(nullDetails);
    EXPECT_EQ(nullDetails->steps[0].details, std::nullopt);
}

TEST(SOPDocumentTest, FractionalSecondsDoNotSurviveTheFile)
{
    SOPDocument document = documentWith({ "a" });
    document.updatedAt = document.createdAt.addMSecs(250);
    const auto decoded = SOPDocument::fromJson(document.toJson());
    ASSERT_TRUE(decoded);
    EXPECT_NE(*decoded, document);
    EXPECT_EQ(decoded->updatedAt, document.createdAt);
}

} // namespace
