#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Support/PageServer.h"
#include "Web/SvgImageOfAField.h"
#include "Web/WebCompanionController.h"

#include <gtest/gtest.h>

#include <string>

// An SVG element that shows an image of a field can be painted anywhere by
// reference, far from where it stands (in an SVG of no size, or out of
// view): a filter's <feImage>, a pattern's fill, a mask, a clip, a marker,
// a <use>, a style's url(#...) or element(), an image in a foreignObject.
// While the mask is on, the whole document is blurred; a page whose SVG
// shows shapes only, or a raster image, is not.
namespace {

using tandrel::test::PageServer;
using tandrel::test::waitUntil;

const QByteArray kSvg = svgImageOfAField("autocomplete='one-time-code'", "R3F5");

struct ReferenceCase
{
    const char *name;
    const char *markup; // %SVG: the image's address
    bool drawsAField = true;
};

class BlurUntilConfirmedSvgReferencesGuiTest : public tandrel::test::WebCompanionFixture,
                                               public ::testing::WithParamInterface<ReferenceCase>
{
};

} // namespace

TEST_P(BlurUntilConfirmedSvgReferencesGuiTest, AnImagePaintedByReferenceBlursTheDocument)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/top.html"),
        { "text/html",
            "<html><head><title>drawn</title></head><body><p>plain</p>"
                + QByteArray(GetParam().markup).replace("%SVG", kSvg) + "</body></html>",
            0 });
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/top.html"))));
    const auto rootBlurred = [&] {
        return run(QStringLiteral("document.documentElement.style.filter")).contains(QLatin1String("blur"));
    };
    // Once the mask has drawn itself (a blur while the page is still being
    // put in does not count), the document is blurred whole or not.
    bool drawn = false;
    controller->webView()->page()->runJavaScript(
        QStringLiteral("new Promise(function(r){window.__tandrel_control.whenMaskDrawn(function(){r(1)})})"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant &) { drawn = true; });
    ASSERT_TRUE(waitUntil([&] { return drawn; }, 20000));
    EXPECT_EQ(rootBlurred(), GetParam().drawsAField);
}

// Each row paints an image of a field (%SVG) from an SVG of no size or out
// of view, by one kind of reference.
INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedSvgReferencesGuiTest,
    ::testing::Values(ReferenceCase { "FilterOfAnImageInASvgOfNoSize",
                          "<svg width=0 height=0><filter id=f x=0 y=0 width=1 height=1><feImage "
                          "href=\"%SVG\"/></filter></svg>"
                          "<div style='width:60px;height:20px;filter:url(#f)'></div>" },
        ReferenceCase { "FilterAsAnSvgAttribute",
            "<svg width=0 height=0><filter id=f x=0 y=0 width=1 height=1><feImage xlink:href=\"%SVG\"/>"
            "</filter></svg><svg width=60 height=20><rect width=60 height=20 filter='url(#f)'/></svg>" },
        ReferenceCase { "PatternFillFromASheet",
            "<style>#r{fill:url(#p)}</style><svg style='position:absolute;left:-2000px' width=60 height=20>"
            "<pattern id=p width=60 height=20 patternUnits=userSpaceOnUse><image href=\"%SVG\" width=60 "
            "height=20/></pattern></svg><svg width=60 height=20><rect id=r width=60 height=20/></svg>" },
        ReferenceCase { "UseOfAnImageOutOfView",
            "<svg style='position:absolute;left:-2000px' width=60 height=20><g id=g><image "
            "xlink:href=\"%SVG\" width=60 height=20/></g></svg><svg width=60 height=20><use "
            "href='#g'/></svg>" },
        ReferenceCase { "MaskOfAnImage",
            "<svg width=0 height=0><mask id=m><image href=\"%SVG\" width=60 height=20/></mask></svg>"
            "<div style='width:60px;height:20px;background:#000;mask:url(#m);-webkit-mask:url(#m)'></div>"
            "<svg width=60 height=20><rect width=60 height=20 mask='url(#m)'/></svg>" },
        ReferenceCase { "ClipPathOfAUse",
            "<svg width=0 height=0><g id=g><image href=\"%SVG\" width=60 height=20/></g><clipPath id=c>"
            "<use href='#g'/></clipPath></svg><div style='width:60px;height:20px;background:#000;"
            "clip-path:url(#c)'></div>" },
        ReferenceCase { "MarkerOfAnImage",
            "<svg width=0 height=0><marker id=m markerWidth=60 markerHeight=20><image href=\"%SVG\" "
            "width=60 height=20/></marker></svg><svg width=80 height=40><path d='M10 10 L70 10' "
            "stroke=black marker-start='url(#m)'/></svg>" },
        ReferenceCase { "BackgroundOfAFragment",
            "<svg width=0 height=0><g id=g><image href=\"%SVG\" width=60 height=20/></g></svg>"
            "<div style='width:60px;height:20px;background:url(#g)'></div>" },
        ReferenceCase { "ElementOfAGroup",
            "<svg width=0 height=0><g id=g><image href=\"%SVG\" width=60 height=20/></g></svg>"
            "<div style='width:60px;height:20px;background:element(#g);background:-moz-element(#g)'></div>" },
        ReferenceCase { "ImageInAForeignObjectOfAPattern",
            "<svg width=0 height=0><pattern id=p width=60 height=20 patternUnits=userSpaceOnUse>"
            "<foreignObject width=60 height=20><img src=\"%SVG\" width=60 height=20></foreignObject>"
            "</pattern></svg><svg width=60 height=20><rect width=60 height=20 fill='url(#p)'/></svg>" },
        ReferenceCase { "ShapesOnly",
            "<svg width=60 height=20><pattern id=p width=6 height=6 patternUnits=userSpaceOnUse><rect "
            "width=3 "
            "height=3/></pattern><rect width=60 height=20 fill='url(#p)'/></svg>",
            false },
        ReferenceCase { "ARasterImageByReference",
            "<svg width=0 height=0><filter id=f><feImage href='data:image/png;base64,"
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="
            "'/>"
            "</filter></svg><div style='width:60px;height:20px;filter:url(#f)'></div>",
            false }),
    [](const ::testing::TestParamInfo<ReferenceCase> &info) { return std::string(info.param.name); });
