#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Support/PageServer.h"
#include "Web/SvgImageOfAField.h"
#include "Web/WebCompanionController.h"

#include <gtest/gtest.h>

#include <string>

// What the mask read of an element's style is kept between drawings while
// nothing it reads can have changed. A style that changes with no change of
// the markup must still blur the element that then shows an image of a
// field: a style sheet that arrives late, a state set by script with no
// event (a box checked), by a click, or a condition, a rule that makes an
// element a list item whose marker draws the image it inherits. Each page
// shows the box #b (a part of it) only after its address ends "?changed"
// (told without a change of the markup, which the mask would hear); a page
// whose change shows no image blurs nothing.
namespace {

using tandrel::test::PageServer;
using tandrel::test::waitUntil;

const QByteArray kSvg = svgImageOfAField("type='password'", "S7C2");

struct StyleCase
{
    const char *name;
    const char *markup; // %SVG: the image's address
    bool showsAField = true;
};

class BlurUntilConfirmedStyleReadingsGuiTest : public tandrel::test::WebCompanionFixture,
                                               public ::testing::WithParamInterface<StyleCase>
{
protected:
    // Waits until the mask has drawn itself after the page's change.
    void waitForTheMaskDrawn()
    {
        bool drawn = false;
        controller->webView()->page()->runJavaScript(
            QStringLiteral(
                "new Promise(function(r){window.__tandrel_control.whenMaskDrawn(function(){r(1)})})"),
            QWebEngineScript::ApplicationWorld, [&](const QVariant &) { drawn = true; });
        ASSERT_TRUE(waitUntil([&] { return drawn; }, 20000));
    }
};

} // namespace

TEST_P(BlurUntilConfirmedStyleReadingsGuiTest, AChangedStyleShowingAFieldIsBlurred)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(
        QStringLiteral("/late.css"), { "text/css", "#b{background-image:url(\"" + kSvg + "\")}", 1500 });
    // Stored, as a sheet must be for its text to be read as the engine parsed it.
    server.add(QStringLiteral("/shapes.css"), { "text/css", "#b{background-color:#eee}", 1500, -1, true });
    server.add(QStringLiteral("/top.html"),
        { "text/html",
            "<html><head><title>start</title></head><body><p>plain</p>"
                + QByteArray(GetParam().markup).replace("%SVG", kSvg) + "</body></html>",
            0 });
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/top.html"))));
    ASSERT_TRUE(waitUntil(
        [&] { return run(QStringLiteral("location.search")) == QLatin1String("?changed"); }, 20000));
    ASSERT_NO_FATAL_FAILURE(waitForTheMaskDrawn());
    // The box, or a whole that holds it, blurred.
    const QString blurred
        = run(QStringLiteral("(function(){for(var e=document.getElementById('b');e;e=e.parentElement)"
                             "if(/blur/.test(e.style.filter))return 'blurred';return 'sharp'})()"));
    EXPECT_EQ(blurred.toStdString(), GetParam().showsAField ? "blurred" : "sharp");
}

// The box is read in clear first: the mask's passes have kept its reading
// by the time the change comes.
INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedStyleReadingsGuiTest,
    ::testing::Values(
        StyleCase { "AStyleSheetThatArrivesLate",
            "<div id=b style='width:60px;height:20px'></div><link rel=stylesheet href='/late.css' "
            "onload=\"history.replaceState(null,'','?changed')\">" },
        StyleCase { "ABoxCheckedByScriptMakesAListItem",
            "<div style=\"list-style-image:url(&quot;%SVG&quot;)\"><input type=checkbox id=c><div id=b "
            "style='width:60px;height:20px'>x</div></div><style>#c:checked~#b{display:list-item}</style>"
            "<script>setTimeout(function(){c.checked=true;history.replaceState(null,'','?changed')},800)</"
            "script>" },
        StyleCase { "ABoxCheckedByAClickMakesAListItem",
            "<div style=\"list-style-image:url(&quot;%SVG&quot;)\"><input type=checkbox id=c><div id=b "
            "style='width:60px;height:20px'>x</div></div><style>#c:checked~#b{display:list-item}</style>"
            "<script>setTimeout(function(){c.click();history.replaceState(null,'','?changed')},800)</"
            "script>" },
        StyleCase { "AStateTakesTheImageOfTheParent",
            "<div style=\"list-style-image:url(&quot;%SVG&quot;)\"><input type=checkbox id=c><ul><li id=b "
            "style='list-style-image:none;width:60px;height:20px'>x</li></ul></div>"
            "<style>#c:checked~ul #b{list-style-image:inherit}</style>"
            "<script>setTimeout(function(){c.checked=true;history.replaceState(null,'','?changed')},800)</"
            "script>" },
        StyleCase { "AStyleSheetOfShapesOnly",
            "<div id=b style='width:60px;height:20px'></div><link rel=stylesheet href='/shapes.css' "
            "onload=\"history.replaceState(null,'','?changed')\">",
            false },
        StyleCase { "ABoxCheckedThatShowsNoImage",
            "<input type=checkbox id=c><div id=b style='width:60px;height:20px'>x</div>"
            "<style>#c:checked~#b{display:list-item;color:red}</style>"
            "<script>setTimeout(function(){c.checked=true;history.replaceState(null,'','?changed')},800)</"
            "script>",
            false }),
    [](const ::testing::TestParamInfo<StyleCase> &info) { return std::string(info.param.name); });
