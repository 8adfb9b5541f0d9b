#include "Support/Capture/WebCompanionFixture.h"
#include "Web/PinHoverOutline.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

// Pinning outlines the element under the pointer without writing to the
// page: a page that watches every change of its markup, and selects by
// whether an element has a style attribute, sees nothing of the hover or of
// the pin.
namespace {

using tandrel::test::waitUntil;

// Boxes 60 pixels apart down the page, one with a style attribute of its
// own; every mutation and every element's `:not([style])` standing is
// recorded in the page's own world, at each move of the pointer.
const char kPage[] = R"(<html><head><title>Hover</title>
<style>body{margin:0} .box{position:absolute;left:20px;width:200px;height:40px;margin:0;padding:0;border:0;background:#ccc}
.box:not([style]){border-left:4px solid #ccc}</style></head><body>
<div class=box id=b0 style="top:10px"></div>
<p class=box id=b1></p>
<span class=box id=b2><em>inner</em></span>
<button class=box id=b3>press</button>
<script>
document.getElementById('b1').style.top = '70px';
document.getElementById('b2').setAttribute('style', 'top:130px;display:block');
document.getElementById('b3').setAttribute('style', 'top:190px');
window.seen = [];
new MutationObserver(function (records) {
  records.forEach(function (r) { window.seen.push(r.type + ':' + (r.attributeName || '') + ':' + r.target.nodeName); });
}).observe(document, { attributes: true, childList: true, subtree: true, characterData: true, attributeOldValue: true });
window.unstyled = function () { return document.querySelectorAll(':not([style])').length; };
window.standing = [];
document.addEventListener('mousemove', function () { window.standing.push(window.unstyled()); }, true);
document.addEventListener('mouseover', function () { window.standing.push(window.unstyled()); }, true);
</script></body></html>)";

class PinsReadAsABrowserReadsHoverGuiTest : public tandrel::test::WebCompanionFixture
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
};

} // namespace

TEST_F(PinsReadAsABrowserReadsHoverGuiTest, ThePageSeesNothingOfTheHover)
{
    const QString path = pages.filePath(QStringLiteral("hover.html"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPage);
    file.close();
    ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
    ASSERT_TRUE(waitUntil([&] { return runInPage("String(window.seen && window.unstyled())") != "undefined"; }));
    ASSERT_TRUE(waitUntil([&] { return controller->webView()->focusProxy() != nullptr; }, 20000));
    const QString unstyled = runInPage("String(window.unstyled())");
    runInPage("window.seen = []; window.standing = []; ''");

    controller->setPinningMode(true);
    ASSERT_TRUE(waitUntil([&] { return run("window.__tandrel_control ? 'yes' : 'no'") == "yes"; }));
    QWidget *input = controller->webView()->focusProxy();
    for (int box = 0; box < 4; ++box) {
        const QPoint at(120, 30 + 60 * box);
        QTest::mouseMove(input, at);
        // Outlined over the view, just outside the box: drawn, on the screen.
        const QRectF expected(20, 10 + 60 * box, 200, 40);
        EXPECT_TRUE(waitUntil(
            [&] {
                if (controller->pinOutline()->box() != expected)
                    return false;
                const QImage left = controller->webView()->grab(QRect(18, 20 + 60 * box, 1, 1)).toImage();
                return QColor(left.pixel(0, 0)) == QColor(0xd9, 0x30, 0x25);
            },
            20000))
            << "box " << box << " is not outlined";
    }
    // A pin (no capture runs: it is only the click) and pinning off.
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(120, 30));
    EXPECT_TRUE(waitUntil([&] { return !controller->pinOutline()->isShown(); }, 20000)) << "the pin hides the outline";
    QTest::mouseMove(input, QPoint(120, 90));
    EXPECT_TRUE(waitUntil([&] { return controller->pinOutline()->isShown(); }, 20000));
    controller->setPinningMode(false);
    EXPECT_FALSE(controller->pinOutline()->isShown());
    run(QStringLiteral("0"));

    EXPECT_EQ(runInPage("window.seen.join(' ')"), QString()) << "the page saw its markup change";
    EXPECT_EQ(runInPage("String(window.unstyled())"), unstyled);
    const QString standing = runInPage("window.standing.join(',')");
    EXPECT_FALSE(standing.isEmpty()) << "the page heard no move of the pointer";
    for (const QString &count : standing.split(QLatin1Char(',')))
        EXPECT_EQ(count, unstyled) << "an element took a style attribute while hovered";
}

// A pin taken during a capture (its picture read twice for secrets, the
// whole page walked) changes nothing a page can watch: its markup, in the
// document or in a shadow root, its style attributes, its style sheets.
// The page records in its own world and writes nothing back.
const char kWatchedPage[] = R"(<html><head><title>Watched</title>
<style>body{margin:0} #pinned{position:absolute;left:0;top:0;width:300px;height:160px;background:#eee}</style>
</head><body><div id=pinned><input type=password value=WATCH11 style="width:120px"><span>plain</span>
<div id=host></div></div>
<script>
window.seen = [];
var note = function (where) { return function (records) {
  records.forEach(function (r) { window.seen.push(where + ':' + r.type + ':' + (r.attributeName || '') + ':' + r.target.nodeName); });
}; };
var watch = { attributes: true, childList: true, subtree: true, characterData: true };
var root = document.getElementById('host').attachShadow({ mode: 'open' });
root.innerHTML = '<style>p{margin:0}</style><p>in the root</p><input autocomplete=one-time-code value=987654>';
new MutationObserver(note('document')).observe(document, watch);
new MutationObserver(note('root')).observe(root, watch);
window.standing = function () {
  return [document.querySelectorAll('[style]').length, root.querySelectorAll('[style]').length,
          document.styleSheets.length, root.styleSheets.length, document.adoptedStyleSheets.length,
          root.adoptedStyleSheets.length].join(',');
};
window.ready = true;
</script></body></html>)";

TEST_F(PinsReadAsABrowserReadsHoverGuiTest, ThePageSeesNothingOfAPinDuringACapture)
{
    const QString path = pages.filePath(QStringLiteral("watched.html"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kWatchedPage);
    file.close();
    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session session = waitForRecording();
    controller->setPrivacyMask(false);
    ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
    ASSERT_TRUE(waitUntil([&] { return runInPage("String(window.ready === true)") == "true"; }));
    ASSERT_TRUE(waitUntil([&] { return controller->webView()->focusProxy() != nullptr; }, 20000));
    const QString standing = runInPage("window.standing()");
    runInPage("window.seen = []; ''");

    controller->setPinningMode(true);
    ASSERT_TRUE(waitUntil([&] { return run("window.__tandrel_control ? 'yes' : 'no'") == "yes"; }));
    QWidget *input = controller->webView()->focusProxy();
    const QPoint at(250, 120);
    QTest::mouseMove(input, at);
    QTest::mouseClick(input, Qt::LeftButton, {}, at);
    const QDir pins(session.filePath(QStringLiteral("pins")));
    ASSERT_TRUE(waitUntil([&] { return !pins.entryList({ "pin-*.png" }, QDir::Files).isEmpty(); }, 20000))
        << "no pin picture";
    controller->setPinningMode(false);
    run(QStringLiteral("0"));

    EXPECT_EQ(runInPage("window.seen.join(' ')"), QString()) << "the page saw its markup change";
    EXPECT_EQ(runInPage("window.standing()"), standing) << "a style attribute or a style sheet came or went";
    stopAndWait();
}
