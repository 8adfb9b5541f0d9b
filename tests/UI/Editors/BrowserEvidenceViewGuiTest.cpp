#include "Browser/BrowserPin.h"
#include "Core/TandrelJson.h"
#include "Documents/FeedbackDocBuilder.h"
#include "Support/Capture/WaitUntil.h"
#include "UI/Editors/BrowserEvidenceText.h"
#include "UI/Editors/BrowserEvidenceView.h"
#include "UI/Editors/ThumbnailView.h"

#include "ReviewBriefScreenSupport.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace tandrel::test;

namespace {

BrowserPin pinWith(std::function<void(BrowserPin &)> change)
{
    BrowserPin pin;
    pin.index = 3;
    pin.tagName = QStringLiteral("button");
    pin.source = BrowserEvidenceSource::click;
    change(pin);
    return pin;
}

TEST(BrowserEvidenceTextTest, PinTitles)
{
    EXPECT_EQ(BrowserEvidenceText::pinTitle(pinWith([](BrowserPin &) {})), "Browser Click 3 — button");
    EXPECT_EQ(
        BrowserEvidenceText::pinTitle(pinWith([](BrowserPin &p) { p.source = BrowserEvidenceSource::mark; })),
        "Marked Section 3 — button");
    EXPECT_EQ(BrowserEvidenceText::pinTitle(pinWith([](BrowserPin &p) { p.source.reset(); })),
        "Marked Section 3 — button");
    EXPECT_EQ(BrowserEvidenceText::pinTitle(pinWith([](BrowserPin &p) { p.tagName.reset(); })),
        "Browser Click 3 — element");
    EXPECT_EQ(BrowserEvidenceText::pinTitle(pinWith([](BrowserPin &p) { p.tagName = QString(); })),
        "Browser Click 3 — ");
}

TEST(BrowserEvidenceTextTest, ViewportLinesDropFractionsTowardZero)
{
    EXPECT_EQ(
        BrowserEvidenceText::viewportLine({ 12.9, 480.2, 300.7, 40.5 }), "Viewport: 300×40 at (12, 480)");
    EXPECT_EQ(BrowserEvidenceText::viewportLine({ -3.7, 0, 1, 1 }), "Viewport: 1×1 at (-3, 0)");
    EXPECT_EQ(BrowserEvidenceText::viewportLine({ std::numeric_limits<double>::infinity(), 1e300, 2, 2 }),
        "Viewport: 2×2 at (0, 0)");
}

TEST(BrowserEvidenceTextTest, StylesLineTakesTheFirstFourByName)
{
    EXPECT_EQ(BrowserEvidenceText::stylesLine({ { "width", "10px" }, { "color", "red" }, { "margin", "0" },
                  { "font-size", "12px" }, { "display", "flex" } }),
        "Styles: color: red; display: flex; font-size: 12px; margin: 0");
    EXPECT_EQ(BrowserEvidenceText::stylesLine(
                  { { "border-radius", "2px" }, { "border", "0" }, { "background-color", "red" } }),
        "Styles: background-color: red; border: 0; border-radius: 2px");
    EXPECT_EQ(BrowserEvidenceText::stylesLine({}), "");
}

TEST(BrowserEvidenceTextTest, BadgesAndLevels)
{
    BrowserNetworkFailure failure;
    failure.method = "GET";
    EXPECT_EQ(BrowserEvidenceText::networkBadge(failure), "GET —");
    EXPECT_EQ(BrowserEvidenceText::networkURL(failure), "(unknown URL)");
    failure.status = 404;
    failure.url = "";
    EXPECT_EQ(BrowserEvidenceText::networkBadge(failure), "GET 404");
    EXPECT_EQ(BrowserEvidenceText::networkURL(failure), "");
    using Tone = BrowserEvidenceText::LevelTone;
    const QList<std::pair<QString, Tone>> levels { { "ERROR", Tone::red }, { "Warning", Tone::orange },
        { "warn", Tone::orange }, { "info", Tone::blue }, { "log", Tone::secondary }, { "", Tone::secondary },
        { "warnings", Tone::secondary } };
    for (const auto &[level, tone] : levels)
        EXPECT_EQ(BrowserEvidenceText::consoleLevelTone(level), tone) << level.toStdString();
}

class BrowserEvidenceViewGuiTest : public ReviewBriefScreenFixture
{
protected:
    static QJsonObject excluded(const Session &session)
    {
        const auto object = TandrelJson::decodeObject(fileBytes(session.filePath("context.json")));
        return object ? object->value("excludedBrowserArtifacts").toObject() : QJsonObject();
    }
    static void writePin(const Session &session, const QString &name, const BrowserPin &pin)
    {
        writeBytes(session.filePath("browser/pins/" + name), QJsonDocument(pin.toJson()).toJson());
    }
    static bool faded(QWidget *row) { return qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect()); }

    BrowserEvidenceView panel;
};

TEST_F(BrowserEvidenceViewGuiTest, ShowsTheRecordingsEvidenceInOrder)
{
    panel.showSession(web);
    EXPECT_EQ(panel.modeChip()->text(), "Mode: Design Review");
    EXPECT_EQ(panel.modeChip()->toolTip(),
        "Capture design context — screenshots, bounds, viewport, typography, spacing.");
    EXPECT_FALSE(panel.emptyState()->isVisibleTo(&panel));
    EXPECT_EQ(panel.sectionTitles(),
        (QStringList { "Browser Captures (2)", "Console (2)", "Network Failures (2)" }));
    const QList<QStringList> rows = panel.rowTexts();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0],
        (QStringList { "Browser Click 1 — SPAN", "https://shop.example/checkout", "Selector: #order-total",
            "Viewport: 60×20 at (20, 30)",
            "Styles: color: rgb(17, 17, 17); font-size: 14px; font-weight: 400; width: 60px" }));
    EXPECT_EQ(rows[1].first(), "Marked Section 2 — DIV");
    EXPECT_EQ(rows[1][3], "Viewport: 150×40 at (10, 50)");
    EXPECT_EQ(rows[2], (QStringList { "ERROR", "TypeError: total is undefined", "checkout.js:88" }));
    EXPECT_EQ(rows[3], (QStringList { "WARN", "Deprecated API used" }));
    EXPECT_EQ(rows[4], (QStringList { "POST 500", "https://shop.example/api/promo", "net::ERR_FAILED" }));
    EXPECT_EQ(rows[5], (QStringList { "GET —", "(unknown URL)" }));
    for (QCheckBox *toggle : panel.switches())
        EXPECT_TRUE(toggle->isChecked());
}

TEST_F(BrowserEvidenceViewGuiTest, SwitchesStoreAscendingKeysAndRebuildTheRequest)
{
    panel.showSession(web);
    QSignalSpy rebuilt(&panel, &BrowserEvidenceView::requestRebuilt);
    ASSERT_TRUE(fileBytes(web.filePath("request.md")).contains("#order-total"));

    panel.switches()[1]->click(); // pin 2
    panel.switches()[0]->click(); // pin 1
    panel.setNetworkIncluded(1, false);
    panel.setConsoleIncluded(1, false);
    EXPECT_EQ(rebuilt.count(), 4);
    QJsonObject stored = excluded(web);
    EXPECT_EQ(stored.value("pinIndices").toArray(), (QJsonArray { 1, 2 }));
    EXPECT_EQ(stored.value("consoleIndices").toArray(), (QJsonArray { 1 }));
    EXPECT_EQ(stored.value("networkFailureIndices").toArray(), (QJsonArray { 1 }));
    const QByteArray request = fileBytes(web.filePath("request.md"));
    EXPECT_FALSE(request.contains("#order-total"));
    EXPECT_FALSE(request.contains("Deprecated API used"));
    EXPECT_TRUE(request.contains("TypeError: total is undefined"));
    EXPECT_EQ(panel.switches()[0]->toolTip(), "Excluded from request.md");
    EXPECT_TRUE(faded(panel.switches()[0]->parentWidget()));

    panel.switches()[0]->click();
    EXPECT_EQ(excluded(web).value("pinIndices").toArray(), (QJsonArray { 2 }));
    EXPECT_TRUE(fileBytes(web.filePath("request.md")).contains("#order-total"));
    EXPECT_EQ(panel.switches()[0]->toolTip(), "Included in request.md");
    EXPECT_FALSE(faded(panel.switches()[0]->parentWidget()));

    // Reopened, the choices come back from context.json.
    BrowserEvidenceView again;
    again.showSession(web);
    QList<bool> states;
    for (QCheckBox *toggle : again.switches())
        states << toggle->isChecked();
    EXPECT_EQ(states, (QList<bool> { true, false, true, false, true, false }));
}

TEST_F(BrowserEvidenceViewGuiTest, WithoutContextJsonTheFirstSwitchIsStoredAndApplied)
{
    QFile::remove(web.filePath("context.json"));
    panel.showSession(web);
    panel.setPinIncluded(1, false);
    EXPECT_EQ(excluded(web).value("pinIndices").toArray(), (QJsonArray { 1 }));
    EXPECT_FALSE(fileBytes(web.filePath("request.md")).contains("#order-total"));
}

TEST_F(BrowserEvidenceViewGuiTest, AnUnreadableContextJsonIsNeitherRebuiltNorOverwritten)
{
    writeBytes(web.filePath("context.json"), "{ not json");
    const QByteArray request = fileBytes(web.filePath("request.md"));
    panel.showSession(web);
    QSignalSpy rebuilt(&panel, &BrowserEvidenceView::requestRebuilt);
    panel.switches()[0]->click();
    EXPECT_EQ(fileBytes(web.filePath("context.json")), "{ not json");
    EXPECT_EQ(fileBytes(web.filePath("request.md")), request);
    EXPECT_TRUE(panel.switches()[0]->isChecked());
    EXPECT_TRUE(panel.exclusions().pinIndices.isEmpty());
    EXPECT_EQ(rebuilt.count(), 0);
}

TEST_F(BrowserEvidenceViewGuiTest, ThumbnailsComeOnlyFromInsideTheRecording)
{
    writePNG(temp.tempPath() + "/outside.png");
    writePin(web, "pin-001.json", pinWith([](BrowserPin &p) {
        p.index = 1;
        p.screenshotPath = "../../../outside.png";
    }));
    writePin(web, "pin-002.json", pinWith([](BrowserPin &p) {
        p.index = 2;
        p.screenshotPath = "browser/pins/pin-002.png";
    }));
    writePin(web, "pin-003.json", pinWith([](BrowserPin &p) { p.index = 4; }));
    writeBytes(web.filePath("browser/pins/pin-004.json"), "{ damaged");
    writeBytes(web.filePath("browser/pins/pin-002.png"), "not a png");
    writePNG(web.filePath("browser/pins/pin-005.png"));
    writePin(web, "pin-005.json", pinWith([](BrowserPin &p) {
        p.index = 5;
        p.screenshotPath = "browser/pins/pin-005.png";
    }));
    panel.showSession(web);
    const QList<ThumbnailView *> thumbnails = panel.findChildren<ThumbnailView *>();
    ASSERT_EQ(thumbnails.size(), 4) << "the damaged pin hides no other";
    for (ThumbnailView *thumbnail : thumbnails)
        ASSERT_TRUE(tandrel::test::waitUntil([&] { return !thumbnail->isLoading(); }, 5000));
    QStringList files;
    QList<bool> images;
    for (ThumbnailView *thumbnail : thumbnails) {
        files << thumbnail->file();
        images << thumbnail->hasImage();
    }
    EXPECT_EQ(files,
        (QStringList {
            "", web.filePath("browser/pins/pin-002.png"), "", web.filePath("browser/pins/pin-005.png") }));
    EXPECT_EQ(images, (QList<bool> { false, false, false, true }));
}

TEST_F(BrowserEvidenceViewGuiTest, EmptyStatesAndTheModeChip)
{
    panel.showSession(plain);
    EXPECT_TRUE(panel.emptyState()->isVisibleTo(&panel));
    EXPECT_TRUE(panel.switches().isEmpty());
    EXPECT_EQ(panel.modeChip()->text(), "Mode: Developer");

    writeBytes(plain.filePath("browser/console.jsonl"),
        "{\"level\":\"log\",\"text\":\"<b>hi</b>\",\"timestamp\":1}\nnot json\n");
    writeBytes(plain.filePath("browser/mode.txt"), " cro\n");
    panel.showSession(plain);
    EXPECT_FALSE(panel.emptyState()->isVisibleTo(&panel));
    EXPECT_EQ(panel.sectionTitles(), (QStringList { "Browser Captures (0)", "Console (1)" }));
    EXPECT_EQ(panel.rowTexts(), (QList<QStringList> { { "LOG", "<b>hi</b>" } }));
    EXPECT_EQ(panel.modeChip()->text(), "Mode: CRO");
    const QList<QLabel *> labels = panel.findChildren<QLabel *>();
    const auto noCaptures = std::find_if(
        labels.begin(), labels.end(), [](QLabel *label) { return label->text() == "No browser captures."; });
    ASSERT_NE(noCaptures, labels.end());
    for (QLabel *label : labels) {
        if (label->text() == "<b>hi</b>") {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

} // namespace
