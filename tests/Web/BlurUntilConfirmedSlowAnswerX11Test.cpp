#include "Support/Capture/MaskedMovie.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/PageServer.h"
#include "Web/WebCompanionController.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

// A page whose every drawing takes longer than Tandrel waits before asking
// again still confirms: the answer to an earlier question of the same
// document lifts the cover, however many times it was asked since.
namespace {

using namespace tandrel::test;

// Each drawing holds the page's thread for 1.2 s, so the three drawings a
// confirmation waits for take longer than the two seconds between questions.
const char kSlowDrawing[] = R"(<!doctype html><title>slow</title><body style="margin:0">
<input autocomplete=current-password value=OTP88231>
<script>
  function frame() { var t = Date.now(); while (Date.now() - t < 1200) {} requestAnimationFrame(frame); }
  requestAnimationFrame(frame);
</script></body>)";

} // namespace

TEST(BlurUntilConfirmedSlowAnswerX11Test, APageSlowerThanTheQuestionsStillConfirms)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/slow.html"), { "text/html", kSlowDrawing });
    MaskedCompanionCapture capture(QSize(480, 240));
    WebCompanionController &controller = capture.controller;
    controller.setPrivacyMask(true);
    ASSERT_TRUE(capture.load(server.url(QStringLiteral("/slow.html")).toString()));
    // Covered first, for want of a confirmation within two seconds.
    ASSERT_TRUE(waitUntil([&] { return controller.isCovered(); }, 20000)) << "never covered";
    EXPECT_TRUE(waitUntil([&] { return !controller.isCovered() && !controller.isChecking(); }, 30000))
        << "covered for good: each answer came after the next question";
}
