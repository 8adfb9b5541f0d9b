#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Support/PageServer.h"
#include "Web/WebCompanionController.h"

#include <gtest/gtest.h>

#include <string>

// A page rule that may paint a secret's text where the mask's own rules
// cannot be sure to win blurs the whole page while the mask is on: an
// important rule for a pseudo-element of the secret (more specific than the
// mask's, or in a layer), the first letter or line of an element the secret
// stands in. A rule the mask's own outweighs, or one that reaches no
// secret, blurs nothing whole.
namespace {

using tandrel::test::PageServer;
using tandrel::test::waitUntil;

struct PaintRule
{
    const char *name;
    const char *css;
    const char *markup;
    bool whole;
};

class BlurUntilConfirmedTextPaintGuiTest : public tandrel::test::WebCompanionFixture,
                                           public ::testing::WithParamInterface<PaintRule>
{
};

} // namespace

TEST_P(BlurUntilConfirmedTextPaintGuiTest, ARuleThatMayPaintTheSecretBlursThePageWhole)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/top.html"),
        { "text/html",
            QByteArray("<html><head><style>") + GetParam().css + "</style></head><body><p>plain</p>"
                + GetParam().markup + "</body></html>",
            0 });
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/top.html"))));
    bool drawn = false;
    controller->webView()->page()->runJavaScript(
        QStringLiteral("new Promise(function(r){window.__tandrel_control.whenMaskDrawn(function(){r(1)})})"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant &) { drawn = true; });
    ASSERT_TRUE(waitUntil([&] { return drawn; }, 20000));
    // The secret itself is blurred either way.
    EXPECT_TRUE(run(QStringLiteral("document.getElementById('s').style.filter")).contains(QLatin1String("blur")));
    const QString root = run(QStringLiteral("document.documentElement.style.filter"));
    EXPECT_EQ(root.contains(QLatin1String("blur")), GetParam().whole) << root.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedTextPaintGuiTest,
    ::testing::Values(
        PaintRule { "FirstLetterOfTheElementAround", ".fl::first-letter{-webkit-text-stroke:2px #000}",
            "<div class=fl><span id=s autocomplete=one-time-code>K4821</span></div>", true },
        PaintRule { "FirstLineOfTheElementAround", ".fl::first-line{font-size:90px}",
            "<div class=fl><span id=s autocomplete=cc-csc>K4821</span></div>", true },
        PaintRule { "ImportantSelectionMoreSpecific",
            "#s#s#s::selection{-webkit-text-fill-color:#000 !important}",
            "<div id=s autocomplete=cc-number>K4821</div>", true },
        PaintRule { "ImportantSelectionInALayer", "@layer a{.k::selection{color:#000 !important}}",
            "<div id=s class=k autocomplete=cc-number>K4821</div>", true },
        PaintRule { "ImportantBeforeOfAnElementInside", "b::after{content:'x';color:red !important}",
            "<div id=s contenteditable autocomplete=one-time-code><b>K4821</b></div>", true },
        PaintRule { "SelectionTheMaskOutweighs", "::selection{color:#fff;background:#333}",
            "<div id=s autocomplete=cc-number>K4821</div>", false },
        PaintRule { "FirstLetterAwayFromTheSecret", "p::first-letter{font-size:3em;-webkit-text-stroke:1px red}",
            "<input id=s type=password value=K4821>", false },
        PaintRule { "ImportantShapeOnlyRule", ".k::after{content:'';display:block !important}",
            "<div id=s class=k autocomplete=cc-number>K4821</div>", false }),
    [](const ::testing::TestParamInfo<PaintRule> &info) { return std::string(info.param.name); });
