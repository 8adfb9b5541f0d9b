#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Web/WebCompanionController.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

// A page whose main thread is busy when the mask goes on cannot mask itself
// or say that it has: the recording does not wait for it for ever, and it
// does not start with the page in clear either. The whole view is covered,
// outside the page's reach, from the moment the wait gives up until the
// page confirms its mask; then the page shows again, masked.
namespace {

using tandrel::test::waitUntil;

const char kPage[] = R"(<html><body style="margin:0;background:#fff">
<input id=otp autocomplete=one-time-code value=OTP88231 style="position:absolute;left:10px;top:10px;width:300px;height:40px;font-size:30px">
<script>
  // Busy for a while from the next task on: nothing of the page runs, the
  // mask's push and its confirmation included.
  window.busy = function (ms) { setTimeout(function () { var t = Date.now(); while (Date.now() - t < ms) {} }, 0); };
</script></body></html>)";

class BlurUntilConfirmedBusyPageGuiTest : public tandrel::test::WebCompanionFixture
{
};

} // namespace

TEST_F(BlurUntilConfirmedBusyPageGuiTest, TheViewIsCoveredUntilThePageConfirms)
{
    QString path;
    ASSERT_NO_FATAL_FAILURE(writePage(QStringLiteral("busy.html"), kPage, path));
    ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
    bool started = false;
    controller->webView()->page()->runJavaScript(
        QStringLiteral("busy(%1); 'ok'").arg(WebCompanionController::maskConfirmationTimeoutMs * 2),
        QWebEngineScript::MainWorld, [&](const QVariant &) { started = true; });
    ASSERT_TRUE(waitUntil([&] { return started; }, 20000));

    controller->setPrivacyMask(true);
    bool shown = false;
    bool coveredWhenShown = false;
    QImage whenShown;
    controller->whenShown([&] {
        shown = true;
        coveredWhenShown = controller->isCovered();
        whenShown = controller->webView()->grab().toImage();
    });
    ASSERT_TRUE(waitUntil([&] { return shown; }, 20000));
    // The recording would start now: nothing of the page in it.
    EXPECT_TRUE(coveredWhenShown) << "the recording starts with the unconfirmed page in clear";
    int dark = 0;
    for (int y = 10; y < 50 && y < whenShown.height(); ++y) {
        for (int x = 10; x < 310 && x < whenShown.width(); ++x)
            dark += QColor(whenShown.pixel(x, y)).lightness() < 96 ? 1 : 0;
    }
    EXPECT_EQ(dark, 0) << "the field's text is drawn where the recording sees it";

    // The page answers once it is free: covered no longer, and masked.
    EXPECT_TRUE(waitUntil([&] { return !controller->isCovered(); }, 30000)) << "covered for good";
    EXPECT_TRUE(run("getComputedStyle(document.getElementById('otp')).filter").contains("blur"));
}
