#include "Support/Capture/WebCompanionFixture.h"
#include "Browser/PinPictureSecrets.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>
#include <gtest/gtest.h>

// A pin's picture is blanked wherever the engine paints a secret, not only in
// the secret's layout box: a transformed or zoomed frame, a reflection, a
// shadow, text overflowing its box, a secret moved into the pinned box after
// the click. The mask is off here, so the engine paints every secret in red:
// any red pixel left in the picture is a secret the blanking missed.
namespace {

using tandrel::test::waitUntil;

struct PaintedCase
{
    std::string name;
    // Inside the pinned box (320×200 at the top left), beside plain black text.
    std::string body;
    // Measured where it paints: the rest of the picture, the plain text, stays.
    bool measured = false;
};

void PrintTo(const PaintedCase &row, std::ostream *out)
{
    *out << row.name;
}

const char kHead[] = R"(<html><head><title>Pin</title>
<style>body{margin:0;background:#fff} #pinned{position:absolute;left:0;top:0;width:320px;height:200px}
#plain{position:absolute;left:4px;top:170px;font:20px monospace;color:#000}</style></head><body>
<div id=pinned><span id=plain>PLAIN</span></div>)";

std::string frameWith(const std::string &frameStyle, const std::string &field)
{
    return "<iframe style='position:absolute;left:0;top:0;width:150px;height:40px;border:0;pointer-events:none;"
        + frameStyle + "' srcdoc=\"<body style='margin:0;background:#fff'>" + field + "</body>\"></iframe>";
}

const std::string kField = "<input autocomplete=one-time-code value=OTP998877 style='font:20px monospace;color:#f00;"
                           "width:140px;border:0;padding:0;margin:0;position:absolute;left:0;top:0;outline:0'>";

// The cases, with their sizes and angles drawn from a fixed seed: the same
// pages on every run, and a new seed finds new ones.
std::vector<PaintedCase> paintedCases()
{
    QRandomGenerator random(7602);
    auto pick = [&](std::initializer_list<const char *> values) {
        return std::string(*(values.begin() + random.bounded(int(values.size()))));
    };
    std::vector<PaintedCase> rows;
    rows.push_back({ "ScaledFrame",
        frameWith("transform:scale(" + pick({ "1.6", "2", "2.5" }) + ") rotate(" + pick({ "0", "15", "45" })
                + "deg);transform-origin:0 0",
            kField) });
    rows.push_back({ "ZoomedFrame", frameWith("zoom:" + pick({ "1.5", "2", "3" }), kField) });
    rows.push_back({ "FrameInARotatedBox",
        "<div style='position:absolute;left:40px;top:20px;transform:rotate(" + pick({ "10", "30", "90" })
            + "deg)'>" + frameWith("", kField) + "</div>" });
    rows.push_back({ "OverflowingText",
        "<div contenteditable autocomplete=current-password style='position:absolute;left:4px;top:4px;width:"
            + pick({ "10", "20", "30" }) + "px;height:" + pick({ "1", "4", "8" })
            + "px;font:32px monospace;white-space:nowrap;color:#f00;outline:0'>OVERFLOW</div>" });
    rows.push_back({ "ReflectedField",
        "<div style='position:absolute;left:0;top:0;-webkit-box-reflect:below " + pick({ "20", "60", "100" })
            + "px'>" + kField + "</div>" });
    rows.push_back({ "DropShadowedField",
        "<div style='position:absolute;left:0;top:0;filter:drop-shadow(0 " + pick({ "50", "80", "120" })
            + "px 0 red)'>" + kField + "</div>" });
    return rows;
}

// A secret painted where the engine tells no box for it, or by something
// other than the secret element: generated content, slotted nodes, a stroke,
// a marker, a canvas or image drawn by script, a frame's pseudo-element.
const char kRedText[] = "font:20px monospace;color:#f00;white-space:nowrap";

std::string escapedAttribute(const std::string &text)
{
    std::string out;
    for (const char c : text)
        out += c == '&' ? std::string("&amp;") : c == '"' ? std::string("&quot;") : std::string(1, c);
    return out;
}

std::string sameOriginFrame(const std::string &document)
{
    return "<iframe style='position:absolute;left:0;top:0;width:320px;height:150px;border:0;pointer-events:none'"
           " srcdoc=\"" + escapedAttribute("<body style='margin:0;background:#fff'>" + document + "</body>")
        + "\"></iframe>";
}

std::vector<PaintedCase> unboxedCases()
{
    const std::string red = kRedText;
    const std::string smallBox = "position:absolute;left:4px;top:4px;width:40px;height:20px";
    std::vector<PaintedCase> rows;
    rows.push_back({ "GeneratedContentPositionedAway",
        "<style>.p::after{content:attr(data-v);position:absolute;left:40px;top:90px;" + red + "}</style>"
        "<div data-private class=p data-v=SECRET42 style='width:40px;height:20px;margin:4px'></div>" });
    rows.push_back({ "GeneratedContentFixed",
        "<style>.p::after{content:attr(data-v);position:fixed;left:40px;top:90px;" + red + "}</style>"
        "<div data-private class=p data-v=SECRET42 style='" + smallBox + "'></div>" });
    rows.push_back({ "GeneratedContentPulledLeft",
        "<style>.p::before{content:attr(data-v);margin-left:-200px;" + red + "}</style>"
        "<div data-private class=p data-v=SECRET42 style='position:absolute;left:240px;top:90px;width:40px;"
        "height:24px;white-space:nowrap'></div>" });
    rows.push_back({ "MarkerFromAnAttribute",
        "<style>li.p::marker{content:attr(data-v);" + red + "}</style>"
        "<ul style='position:absolute;left:200px;top:90px;margin:0;padding:0'><li data-private class=p "
        "data-v=SECRET42 style='width:10px;height:24px'></li></ul>" });
    rows.push_back({ "SlottedTextPositionedAway",
        "<div id=host style='" + smallBox + "'><span style='position:absolute;left:40px;top:90px;" + red
            + "'>SECRET42</span></div><script>document.getElementById('host').attachShadow({mode:'open'})"
              ".innerHTML = \"<div data-private style='width:40px;height:20px'><slot></slot></div>\";</script>", true });
    rows.push_back({ "TextStrokeWiderThanTheBox",
        "<div data-private style='position:absolute;left:40px;top:90px;font:20px monospace;color:#f00;"
        "-webkit-text-stroke:18px #f00;white-space:nowrap'>SECRET42</div>" });
    rows.push_back({ "CanvasPaintedFromAPassword",
        "<input type=password id=pw value=CANVAS77 style='" + smallBox + "'>"
        "<canvas id=c width=240 height=40 style='position:absolute;left:40px;top:90px'></canvas><script>"
        "var g = document.getElementById('c').getContext('2d'); g.font = '20px monospace'; g.fillStyle = '#f00';"
        "g.fillText(document.getElementById('pw').value, 0, 30);</script>", true });
    rows.push_back({ "ImageMadeByScriptFromAPassword",
        "<input type=password id=pw value=IMAGE77 style='" + smallBox + "'>"
        "<img id=i style='position:absolute;left:40px;top:90px'><script>"
        "var c = document.createElement('canvas'); c.width = 240; c.height = 40; var g = c.getContext('2d');"
        "g.font = '20px monospace'; g.fillStyle = '#f00'; g.fillText(document.getElementById('pw').value, 0, 30);"
        "document.getElementById('i').src = c.toDataURL();</script>", true });
    rows.push_back({ "PositionedPseudoElementInASameOriginFrame",
        sameOriginFrame("<style>.p::after{content:'SECRET42';position:absolute;left:40px;top:90px;" + red
            + "}</style><div data-private class=p style='width:40px;height:20px'></div>") });
    return rows;
}

// Seeded pages of the same class: a secret's attribute drawn by a
// pseudo-element, put where its host's box is not, the host secret by any
// rule, in the page, a shadow root or a same-origin frame.
std::vector<PaintedCase> unboxedWalk()
{
    QRandomGenerator random(7603);
    auto pick = [&](std::initializer_list<const char *> values) {
        return std::string(*(values.begin() + random.bounded(int(values.size()))));
    };
    std::vector<PaintedCase> rows;
    for (int i = 0; i < 8; ++i) {
        const std::string pseudo = pick({ "::before", "::after" });
        const std::string attribute = pick({ "data-v", "title", "aria-label" });
        const std::string host = pick({ "data-private", "autocomplete=one-time-code",
            "autocomplete=current-password contenteditable" });
        const std::string tag = pick({ "div", "span", "p", "section" });
        const std::string where = pick({ "position:absolute", "position:fixed", "position:relative",
            "margin-left:-120px;display:inline-block" });
        const std::string holder = pick({ "page", "shadow root", "frame" });
        const int left = 20 + random.bounded(160);
        const int top = 60 + random.bounded(60);
        const std::string place = where.rfind("position:relative", 0) == 0
            ? "left:" + std::to_string(left) + "px;top:" + std::to_string(top) + "px"
            : where.rfind("margin", 0) == 0 ? "" : "left:" + std::to_string(left) + "px;top:" + std::to_string(top) + "px";
        const std::string style = "<style>.p" + pseudo + "{content:attr(" + attribute + ");" + where + ";" + place
            + ";font:" + pick({ "16", "20", "28" }) + "px monospace;color:#f00;white-space:nowrap}</style>";
        const std::string element = "<" + tag + " " + host + " class=p " + attribute
            + "=SECRET42 style='display:inline-block;width:30px;height:16px;margin-left:"
            + (where.rfind("margin", 0) == 0 ? "150px" : "4px") + "'></" + tag + ">";
        std::string body;
        if (holder == "page")
            body = style + element;
        else if (holder == "frame")
            body = sameOriginFrame(style + element);
        else
            body = "<div id=host></div><script>document.getElementById('host').attachShadow({mode:'open'}).innerHTML = "
                + std::string("decodeURIComponent('") + QUrl::toPercentEncoding(QString::fromStdString(style + element)).toStdString()
                + "');</script>";
        rows.push_back({ "Walk" + std::to_string(i) + "_" + tag + "_" + (holder == "shadow root" ? "shadow" : holder), body });
    }
    return rows;
}

int redPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            count += color.red() > 150 && color.green() < 110 && color.blue() < 110;
        }
    return count;
}

int blackPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            count += color.red() < 60 && color.green() < 60 && color.blue() < 60;
        }
    return count;
}

class PinsReadAsABrowserReadsPaintedSecretsGuiTest : public tandrel::test::WebCompanionFixture,
                                                     public ::testing::WithParamInterface<PaintedCase>
{
protected:
    PinsReadAsABrowserReadsPaintedSecretsGuiTest()
        : WebCompanionFixture(QSize(800, 500))
    {
    }

    // The pin's picture of the page made of `body`.
    QImage pinPicture(const std::string &body, bool masked = false)
    {
        const QString path = pages.filePath(QStringLiteral("painted.html"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kHead);
        file.write(body.c_str());
        file.write("</body></html>");
        file.close();

        coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
        const Session session = waitForRecording();
        controller->setPrivacyMask(masked);
        EXPECT_TRUE(load(QUrl::fromLocalFile(path).toString()));
        // Drawn: the plain text is on the screen.
        EXPECT_TRUE(waitUntil(
            [&] { return !controller->isChecking() && blackPixels(controller->webView()->grab(QRect(0, 160, 320, 40)).toImage()) > 20; }, 20000))
            << "the page is not drawn";
        controller->setPinningMode(true);
        EXPECT_TRUE(waitUntil([&] { return run("window.__tandrel_control ? 'yes' : 'no'") == "yes"; }));
        EXPECT_TRUE(waitUntil([&] { return controller->webView()->focusProxy() != nullptr; }, 20000));
        QWidget *input = controller->webView()->focusProxy();
        const QPoint at(300, 120);
        QTest::mouseMove(input, at);
        QTest::mouseClick(input, Qt::LeftButton, {}, at);
        const QDir pins(session.filePath(QStringLiteral("pins")));
        EXPECT_TRUE(waitUntil([&] { return !pins.entryList({ "pin-*.json" }, QDir::Files).isEmpty(); }, 20000))
            << "no pin";
        const QStringList pictures = pins.entryList({ "pin-*.png" }, QDir::Files);
        QImage picture;
        if (pictures.size() == 1)
            picture.load(pins.filePath(pictures.first()));
        stopAndWait();
        return picture;
    }
};

} // namespace

TEST_P(PinsReadAsABrowserReadsPaintedSecretsGuiTest, NoSecretPixelIsLeftInThePicture)
{
    const QImage picture = pinPicture(GetParam().body);
    ASSERT_FALSE(picture.isNull()) << "no picture";
    EXPECT_EQ(redPixels(picture), 0) << "a secret is painted outside what the picture blanks";
    if (GetParam().measured) {
        EXPECT_GT(blackPixels(picture), 20) << "the plain text was blanked too";
    }
}

INSTANTIATE_TEST_SUITE_P(Painted, PinsReadAsABrowserReadsPaintedSecretsGuiTest, ::testing::ValuesIn(paintedCases()),
    [](const ::testing::TestParamInfo<PaintedCase> &info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Unboxed, PinsReadAsABrowserReadsPaintedSecretsGuiTest, ::testing::ValuesIn(unboxedCases()),
    [](const ::testing::TestParamInfo<PaintedCase> &info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(UnboxedWalk, PinsReadAsABrowserReadsPaintedSecretsGuiTest, ::testing::ValuesIn(unboxedWalk()),
    [](const ::testing::TestParamInfo<PaintedCase> &info) { return info.param.name; });

// A secret painted in its own box is blanked there only: the rest of the
// picture stays readable.
TEST_F(PinsReadAsABrowserReadsPaintedSecretsGuiTest, APlainFieldIsBlankedInItsBoxOnly)
{
    const QImage picture = pinPicture(kField);
    ASSERT_FALSE(picture.isNull()) << "no picture";
    EXPECT_EQ(redPixels(picture), 0);
    EXPECT_GT(blackPixels(picture), 20) << "the plain text was blanked too";
}

// A secret the page moves into the pinned box after the click (its own
// listener runs before Tandrel's reads the secrets) is blanked too: the boxes
// are read again as the picture is taken, after the mask's round trip.
TEST_F(PinsReadAsABrowserReadsPaintedSecretsGuiTest, ASecretMovedInAfterTheClickIsBlankedAsWell)
{
    const QImage picture = pinPicture(
        "<input id=late autocomplete=one-time-code value=LATE4455 style='position:absolute;left:600px;top:300px;"
        "font:20px monospace;color:#f00;width:140px;height:24px;border:0;padding:0;outline:0'>"
        "<script>window.addEventListener('click', function () { setTimeout(function () {"
        " var f = document.getElementById('late'); f.style.left = '4px'; f.style.top = '4px'; }, 0); }, true);"
        "</script>",
        true);
    ASSERT_FALSE(picture.isNull()) << "no picture";
    int blank = 0;
    for (int y = 4; y < 28; ++y)
        for (int x = 4; x < 144; ++x)
            blank += picture.pixelColor(x, y).rgb() == PinPictureSecrets::blankColor().rgb();
    EXPECT_EQ(blank, 140 * 24) << "the moved field's box is not blanked in the picture";
    EXPECT_GT(blackPixels(picture), 20) << "the plain text was blanked too";
}

// An everyday login form (labels, a plain password field, a required mark
// drawn by generated content outside the field): its picture stays useful,
// only the field's box blanked.
TEST_F(PinsReadAsABrowserReadsPaintedSecretsGuiTest, ALoginFormKeepsAUsefulPicture)
{
    const QImage picture = pinPicture(
        "<style>label{display:block;font:16px sans-serif;color:#000} label.req::after{content:' *'}"
        " *,*::before,*::after{box-sizing:border-box} input{display:block;width:200px;height:26px;font:16px monospace}"
        "</style><form style='position:absolute;left:4px;top:4px'><label>User</label><input value=someone>"
        "<label class=req>Password</label><input type=password value=LOGIN55 style='color:#f00'></form>");
    ASSERT_FALSE(picture.isNull()) << "no picture";
    EXPECT_EQ(redPixels(picture), 0);
    int blank = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            blank += picture.pixelColor(x, y).rgb() == PinPictureSecrets::blankColor().rgb();
    EXPECT_LT(blank, picture.width() * picture.height() / 5) << "more than the password field was blanked";
    EXPECT_GT(blackPixels(picture), 200) << "the labels and the user name were blanked too";
}

// Past the number of elements read in one frame, nothing of that frame is
// trusted: the whole picture is blank.
TEST_F(PinsReadAsABrowserReadsPaintedSecretsGuiTest, AFramePastTheElementLimitBlanksThePictureWhole)
{
    const QImage picture = pinPicture(sameOriginFrame(
        "<input type=password value=MANY5566 style='" + std::string(kRedText)
        + "'><div id=many></div><script>document.getElementById('many').innerHTML = '<i></i>'.repeat(20001);</script>"));
    ASSERT_FALSE(picture.isNull()) << "no picture";
    int blank = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            blank += picture.pixelColor(x, y).rgb() == PinPictureSecrets::blankColor().rgb();
    EXPECT_EQ(blank, picture.width() * picture.height()) << "a frame too large to read was trusted";
}
