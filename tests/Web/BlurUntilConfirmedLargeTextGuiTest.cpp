#include "Support/Capture/MaskedMovie.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Support/PageServer.h"
#include "Web/WebCompanionController.h"

#include <QImage>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

// A document the mask blurs whole (here: a style sheet of another origin it
// cannot read) shows none of its text readable, however large the page
// draws it and whatever the zoom: the blur grows with the tallest text.
namespace {

using tandrel::test::PageServer;
using tandrel::test::waitUntil;

struct LargeText
{
    const char *name;
    int fontPx;
    double zoom;
};

const LargeText kRows[] = {
    { "Field48AtZoom100", 48, 1.0 },
    { "Field48AtZoom200", 48, 2.0 },
    { "Field48AtZoom300", 48, 3.0 },
    { "Text120AtZoom100", 120, 1.0 },
    { "Text200AtZoom100", 200, 1.0 },
    { "Text100AtZoom300", 100, 3.0 },
};

class BlurUntilConfirmedLargeTextGuiTest : public tandrel::test::WebCompanionFixture,
                                           public ::testing::WithParamInterface<LargeText>
{
protected:
    BlurUntilConfirmedLargeTextGuiTest()
        : WebCompanionFixture(QSize(900, 600))
    {
    }
    // The view's picture scaled so that the text is about 16 pixels tall,
    // where a reader reads it: a blur too small for the text's size leaves it
    // as sharp there as small text left unblurred.
    QImage readerSized(const LargeText &row)
    {
        const QImage shot = controller->webView()->grab().toImage();
        const double textPx = row.fontPx * row.zoom;
        return shot.scaled(shot.size() * (16.0 / textPx), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QRect textBox(const LargeText &row) const
    {
        // The text's box in the page, in the reader-sized picture.
        const double scale = 16.0 / row.fontPx;
        return QRect(
            QPoint(int(10 * scale), int(10 * scale)), QSize(int(700 * scale), int(row.fontPx * 1.2 * scale)));
    }
};

} // namespace

TEST_P(BlurUntilConfirmedLargeTextGuiTest, NoTextIsReadableInADocumentBlurredWhole)
{
    const LargeText &row = GetParam();
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/other.css"), { "text/css", "p { margin: 0 }" });
    const QByteArray html = "<html><head><link rel=stylesheet href='"
        + server.url(QStringLiteral("localhost"), QStringLiteral("/other.css")).toUtf8()
        + "'></head><body style='margin:0'><div style='position:absolute;left:10px;top:10px;font:"
        + QByteArray::number(row.fontPx) + "px monospace;line-height:1.2'>W8M3X7Q9K2</div></body></html>";
    QString path;
    ASSERT_NO_FATAL_FAILURE(writePage(QStringLiteral("large.html"), html.constData(), path));
    controller->webView()->page()->setZoomFactor(row.zoom);
    ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
    double plain = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            plain = tandrel::test::sharpness(readerSized(row), textBox(row));
            return plain > 8;
        },
        30000))
        << "the page does not draw its text";

    controller->setPrivacyMask(true);
    bool shown = false;
    controller->whenShown([&] { shown = true; });
    ASSERT_TRUE(waitUntil([&] { return shown; }, 30000));
    ASSERT_TRUE(waitUntil(
        [&] {
            return run(QStringLiteral("getComputedStyle(document.documentElement).filter"))
                .contains(QLatin1String("blur"));
        },
        20000))
        << "the document is not blurred whole";
    // And drawn so: confirmed again, and painted since.
    shown = false;
    controller->whenShown([&] { shown = true; });
    ASSERT_TRUE(waitUntil([&] { return shown; }, 30000));
    // The view may still hand out its last picture from before the blur.
    double masked = plain;
    EXPECT_TRUE(waitUntil(
        [&] {
            masked = tandrel::test::sharpness(readerSized(row), textBox(row));
            return masked < plain * 0.05;
        },
        20000))
        << "never blurred enough: " << masked << " of " << plain;
    for (int sample = 0; sample < 5; ++sample) {
        masked = tandrel::test::sharpness(readerSized(row), textBox(row));
        // Text blurred by a third of its height keeps about a fiftieth of its
        // sharpness at a reader's size; a fixed 16-pixel blur keeps a tenth
        // of 120-pixel text's, and it reads.
        EXPECT_LT(masked, plain * 0.05) << "sample " << sample << ": " << masked << " of " << plain;
    }
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedLargeTextGuiTest, ::testing::ValuesIn(kRows),
    [](const ::testing::TestParamInfo<LargeText> &info) { return std::string(info.param.name); });
