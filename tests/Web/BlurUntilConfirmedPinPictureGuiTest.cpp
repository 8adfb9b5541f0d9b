#include "Support/Capture/WebCompanionFixture.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

// A pin's picture shows no secret field's text, even when the field turned
// secret at the very click that pinned it and the page then kept its
// renderer busy: the blur had not reached the screen when the pin arrived.
namespace {

using tandrel::test::waitUntil;

struct PictureCase
{
    const char *name;
    // The page's body; `#pinned` is clicked, `#secret` turns secret at the
    // click, before Tandrel's script reads the pin.
    const char *body;
    // How it turns secret.
    const char *turn;
};

void PrintTo(const PictureCase &row, std::ostream *out)
{
    *out << row.name;
}

const char kHead[] = R"(<html><head><title>Pin</title>
<style>body{margin:0} input{position:absolute;left:4px;top:4px;display:block;font:28px monospace;color:#000;
width:300px;height:40px;margin:0;border:0;padding:0;background:#fff;outline:0}
#pinned{position:absolute;left:0;top:0;width:320px;height:60px}</style></head><body>)";

// The page's listeners: the first on the window runs before Tandrel's (on
// the document); the last, on the document after Tandrel's, keeps the
// renderer busy for a while, so nothing is drawn between the pin and then.
const char kScript[] = R"(<script>
var secret = document.getElementById('secret');
window.addEventListener('click', function () { %TURN% }, true);
document.addEventListener('click', function () { var t = Date.now(); while (Date.now() - t < 1500) {} }, true);
</script></body></html>)";

class BlurUntilConfirmedPinPictureGuiTest : public tandrel::test::WebCompanionFixture,
                                            public ::testing::WithParamInterface<PictureCase>
{
protected:
    BlurUntilConfirmedPinPictureGuiTest()
        : WebCompanionFixture(QSize(600, 400))
    {
    }
    static int darkPixels(const QImage &image)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor color = image.pixelColor(x, y);
                if (color.red() < 60 && color.green() < 60 && color.blue() < 60)
                    ++count;
            }
        }
        return count;
    }
};

} // namespace

TEST_P(BlurUntilConfirmedPinPictureGuiTest, NoPictureShowsTheSecret)
{
    const PictureCase &row = GetParam();
    const QString path = pages.filePath(QStringLiteral("pin.html"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kHead);
    file.write(row.body);
    file.write(QByteArray(kScript).replace("%TURN%", row.turn));
    file.close();

    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session session = waitForRecording();
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
    // A plain field is drawn sharp under the mask.
    const QRect field(4, 4, 300, 40);
    ASSERT_TRUE(waitUntil(
        [&] { return !controller->isChecking() && darkPixels(controller->webView()->grab(field).toImage()) > 20; },
        20000))
        << "the plain field is not drawn";

    controller->setPinningMode(true);
    ASSERT_TRUE(waitUntil([&] { return run("window.__tandrel_control ? 'yes' : 'no'") == "yes"; }));
    ASSERT_TRUE(waitUntil([&] { return controller->webView()->focusProxy() != nullptr; }, 20000));
    QWidget *input = controller->webView()->focusProxy();
    const QPoint at(150, 24);
    QTest::mouseMove(input, at);
    QTest::mouseClick(input, Qt::LeftButton, {}, at);
    const QDir pins(session.filePath(QStringLiteral("pins")));
    ASSERT_TRUE(waitUntil([&] { return !pins.entryList({ "pin-*.json" }, QDir::Files).isEmpty(); }, 20000))
        << "no pin";
    const QStringList pictures = pins.entryList({ "pin-*.png" }, QDir::Files);
    ASSERT_EQ(pictures.size(), 1);
    const QImage pin(pins.filePath(pictures.first()));
    ASSERT_FALSE(pin.isNull());
    EXPECT_EQ(darkPixels(pin), 0) << "the secret field's text is readable in the pin's picture";
    // Turned secret, the field is blurred on the screen too.
    EXPECT_TRUE(waitUntil([&] { return darkPixels(controller->webView()->grab(field).toImage()) == 0; }, 20000));
    stopAndWait();
}

INSTANTIATE_TEST_SUITE_P(Fields, BlurUntilConfirmedPinPictureGuiTest,
    ::testing::Values(PictureCase { "TheFieldItself", "<input id=secret value=SECRET76>",
                          "secret.setAttribute('autocomplete', 'current-password');" },
        // Drawn over the pinned box, but not what the click reached.
        PictureCase { "AFieldOverThePinnedBox",
            "<div id=pinned></div><input id=secret style='pointer-events:none' value=SECRET76>",
            "secret.setAttribute('data-private', '');" },
        PictureCase { "AFieldInAFrameOverThePinnedBox",
            "<div id=pinned></div><iframe id=secret style='position:absolute;left:0;top:0;width:320px;"
            "height:60px;border:0;pointer-events:none' srcdoc=\"<body style='margin:0'><input "
            "style='position:absolute;left:4px;top:4px;font:28px monospace;color:#000;width:300px;height:40px;"
            "border:0;padding:0;margin:0;outline:0;background:#fff' value=SECRET76></body>\"></iframe>",
            "secret.contentDocument.querySelector('input').setAttribute('autocomplete', 'one-time-code');" }),
    [](const ::testing::TestParamInfo<PictureCase> &info) { return std::string(info.param.name); });
