#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Web/SvgImageOfAField.h"
#include "Web/WebCompanionController.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <utility>

// document.open() erases every listener of the window and the document,
// the mask's too, while its observers stay. The mask puts its own back
// before the page can use the gap: after a page rewrites itself, a secret
// select still does not open, a pixel read-back still covers the view, a
// pin is still taken, and a frame's rewritten document is blurred until it
// has confirmed its own mask.
namespace {

using tandrel::test::waitUntil;

const char kPage[] = R"(<html><body><p>before</p>
<iframe id=f srcdoc="<p>framed</p>"></iframe>
<script>
  // The page replaces its own document, as a person's click would have it.
  window.rewrite = function () {
    document.open();
    document.write('<body style="margin:0;background:#00c000"><select id=s autocomplete=cc-exp-month '
      + 'style="position:absolute;left:10px;top:10px;width:200px;height:30px">'
      + '<option>OPSECRET5</option><option>other</option></select>'
      + '<div id=box style="position:absolute;left:10px;top:120px;width:200px;height:60px;background:#ccc">box</div>'
      + '<iframe id=f style="position:absolute;left:10px;top:200px" srcdoc="<p>framed</p>"></iframe>'
      + '<script>document.addEventListener("mousedown", function (e) { window.refused = e.defaultPrevented; });'
      + '<\/script></body>');
    document.close();
  };
</script></body></html>)";

// The page's own green, which nothing of the application draws.
bool isPagePixel(QRgb pixel)
{
    return qGreen(pixel) > 150 && qRed(pixel) < 80 && qBlue(pixel) < 80;
}

// Of the whole view as it is drawn: how many pixels show the page, and how many there are.
std::pair<qsizetype, qsizetype> pagePixelsOf(QWidget *view)
{
    const QImage drawn = view->grab().toImage();
    qsizetype page = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x)
            page += isPagePixel(drawn.pixel(x, y)) ? 1 : 0;
    }
    return { page, qsizetype(drawn.width()) * drawn.height() };
}

class BlurUntilConfirmedDocumentOpenGuiTest : public tandrel::test::WebCompanionFixture
{
protected:
    QString runInPage(const QString &script)
    {
        QString result;
        bool done = false;
        controller->webView()->page()->runJavaScript(
            script, QWebEngineScript::MainWorld, [&](const QVariant &value) {
                result = value.toString();
                done = true;
            });
        EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
        return result;
    }

    void loadAndRewrite(bool masked)
    {
        QString path;
        ASSERT_NO_FATAL_FAILURE(writePage(QStringLiteral("open.html"), kPage, path));
        ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
        controller->setPrivacyMask(masked);
        if (masked) {
            ASSERT_TRUE(waitUntil([&] {
                return run("document.documentElement.getAttribute('data-tandrel-masked')") == "1";
            }, 20000));
        }
        runInPage(QStringLiteral("rewrite()"));
        ASSERT_TRUE(waitUntil([&] { return runInPage("document.getElementById('s') ? 'y' : 'n'") == "y"; }, 20000));
        ASSERT_TRUE(waitUntil([&] { return controller->webView()->focusProxy() != nullptr; }, 20000));
    }
};

} // namespace

TEST_F(BlurUntilConfirmedDocumentOpenGuiTest, ASecretSelectStillDoesNotOpen)
{
    ASSERT_NO_FATAL_FAILURE(loadAndRewrite(true));
    QWidget *input = controller->webView()->focusProxy();
    ASSERT_TRUE(waitUntil(
        [&] {
            QTest::mousePress(input, Qt::LeftButton, {}, QPoint(60, 25));
            QTest::mouseRelease(input, Qt::LeftButton, {}, QPoint(60, 25));
            return !runInPage("String(window.refused)").isEmpty()
                && runInPage("String(window.refused)") != "undefined";
        },
        20000));
    EXPECT_EQ(runInPage("String(window.refused)"), "true") << "the secret select's list opened";
}

TEST_F(BlurUntilConfirmedDocumentOpenGuiTest, APixelReadBackStillCoversTheView)
{
    ASSERT_NO_FATAL_FAILURE(loadAndRewrite(true));
    ASSERT_FALSE(controller->isCovered());
    // The rewritten page is drawn, over most of the view: what is looked for below can be seen.
    QWidget *view = controller->webView();
    std::pair<qsizetype, qsizetype> seen;
    ASSERT_TRUE(waitUntil(
        [&] {
            seen = pagePixelsOf(view);
            return seen.first * 2 > seen.second;
        },
        20000))
        << seen.first << " of " << seen.second << " pixels show the page before it read any back";
    runInPage(QStringLiteral("var im = new Image(); im.onload = function () { var c = document.createElement('canvas');"
                             " c.width = 60; c.height = 20; c.getContext('2d').drawImage(im, 0, 0);"
                             " var shown = new Image(); shown.src = c.toDataURL(); document.body.appendChild(shown); };"
                             " im.src = \"%1\"; 'ok'")
                  .arg(QString::fromUtf8(svgImageOfAField("autocomplete='one-time-code'", "PIXSECRET3"))));
    ASSERT_TRUE(waitUntil([&] { return controller->isCovered(); }, 20000))
        << "pixels read back after document.open() left the view uncovered";
    // Covered whole: not one pixel of the page is drawn where a recording sees the view.
    seen = pagePixelsOf(view);
    EXPECT_EQ(seen.first, 0) << seen.first << " of " << seen.second << " pixels still show the page";
}

TEST_F(BlurUntilConfirmedDocumentOpenGuiTest, APinIsStillTaken)
{
    coordinator->startCaptureGeneric(SessionKind::workflow, std::nullopt);
    const Session session = waitForRecording();
    ASSERT_NO_FATAL_FAILURE(loadAndRewrite(false));
    controller->setPinningMode(true);
    QWidget *input = controller->webView()->focusProxy();
    const QDir pins(session.filePath(QStringLiteral("pins")));
    ASSERT_TRUE(waitUntil(
        [&] {
            QTest::mouseMove(input, QPoint(60, 150));
            QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(60, 150));
            return pins.entryList({ "pin-*.json" }, QDir::Files).size() >= 1;
        },
        20000))
        << "no pin after document.open()";
}

TEST_F(BlurUntilConfirmedDocumentOpenGuiTest, ARewrittenFrameIsBlurredUntilItConfirmsAgain)
{
    ASSERT_NO_FATAL_FAILURE(loadAndRewrite(true));
    const auto frameState = [&] { return run("window.__tandrel_control.frameMasks()"); };
    ASSERT_TRUE(waitUntil([&] { return frameState().contains("\"confirmed\":true"); }, 20000))
        << frameState().toStdString();
    // The frame's document is rewritten by its parent. The page itself
    // notes each change of the frame's mark of confirmation ("-" taken
    // away, "+" given), which a poll could miss.
    runInPage(QStringLiteral(
        "window.__marks = ''; var frame = document.getElementById('f');"
        " new MutationObserver(function (records) { records.forEach(function (r) {"
        "   if (r.attributeName.indexOf('data-tandrel-shown-') === 0) window.__marks += r.oldValue === null ? '+' : '-';"
        " }); }).observe(frame, { attributes: true, attributeOldValue: true });"
        " var d = frame.contentDocument; d.open(); d.write('<input type=password value=FRSECRET2>'); d.close(); 'ok'"));
    // Its old document's confirmation no longer counts: blurred, then
    // confirmed by the new one.
    EXPECT_TRUE(waitUntil([&] { return runInPage("window.__marks").contains("-+"); }, 20000))
        << "marks: " << runInPage("window.__marks").toStdString() << " " << frameState().toStdString();
    EXPECT_TRUE(frameState().contains("\"confirmed\":true")) << frameState().toStdString();
}

// An idle page that rewrote itself still confirms its mask when a recording
// starts: it is not left covered for want of an answer it could give.
TEST_F(BlurUntilConfirmedDocumentOpenGuiTest, TheRewrittenPageConfirmsItsMaskInTime)
{
    ASSERT_NO_FATAL_FAILURE(loadAndRewrite(true));
    bool shown = false;
    bool covered = true;
    controller->whenShown([&] {
        shown = true;
        covered = controller->isCovered();
    });
    ASSERT_TRUE(waitUntil([&] { return shown; }, 20000));
    EXPECT_FALSE(covered) << "the rewritten page did not confirm its mask in time";
}
