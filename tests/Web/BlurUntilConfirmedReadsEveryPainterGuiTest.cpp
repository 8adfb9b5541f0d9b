#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WebCompanionFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <gtest/gtest.h>

#include <random>
#include <string>

// The mask reads the computed style only of the elements a rule, an
// attribute or an animation may give an image. Generated pages give an SVG
// image to elements by every way a value reaches an element (written in the
// rule, a custom property set by a rule or a style attribute of an ancestor,
// an inherited list image, inside @media, @supports and @layer, in a shadow
// root) and by selectors of every kind; a reading of every element's
// computed style, its own and its ::before, ::after and ::marker, then finds
// each element that shows the image, and each must be under a blur.
namespace {

using tandrel::test::waitUntil;

const char kSvg[] = "url(\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='20' "
                    "height='20'%3E%3CforeignObject width='20' height='20'/%3E%3C/svg%3E\")";

struct Painted
{
    std::string style; // the rules, for the page or the shadow root
    std::string markup;
    bool inShadow = false;
};

// One element given the image, case `i`.
Painted paintedCase(std::mt19937 &random, int i)
{
    const std::string n = std::to_string(i);
    const std::string selectors[] = { ".t" + n, "#t" + n, "[data-k=\"" + n + "\"]", ".p" + n + " > div",
        ".w" + n + " .t" + n, ".a" + n + " + div", ".a" + n + " ~ .t" + n, "div.t" + n + ":not(.none)" };
    const std::string selector = selectors[random() % std::size(selectors)];
    enum Source { Written, RuleVariable, AttributeVariable, InheritedListImage, Media, Supports, Layer };
    const Source source = Source(random() % 7);
    // Shorthands too, so that no property's name tells of an image.
    const std::string properties[] = { "background-image", "background", "border-image-source",
        "-webkit-mask", "-webkit-mask-image", "list-style-image" };
    std::string property = properties[random() % std::size(properties)];
    std::string wrapperStyle;
    std::string style;
    std::string value = kSvg;
    if (source == RuleVariable) {
        style += ".w" + n + "{--v" + n + ":" + kSvg + "}";
        value = "var(--v" + n + ")";
    } else if (source == AttributeVariable) {
        std::string escaped;
        for (char c : std::string(kSvg))
            escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
        wrapperStyle = " style=\"--v" + n + ":" + escaped + "\"";
        value = "var(--v" + n + ")";
    }
    std::string extra = "width:20px;height:20px;";
    if (property == "border-image-source")
        extra += "border:6px solid;";
    if (property == "list-style-image" || source == InheritedListImage)
        extra += "display:list-item;";
    std::string rule;
    if (source == InheritedListImage) {
        // The parent's list image, inherited by the target shown as a list item.
        style += ".p" + n + "{list-style-image:" + value + "}";
        rule = selector + "{" + extra + "}";
    } else {
        rule = selector + "{" + extra + property + ":" + value + "}";
    }
    if (source == Media)
        rule = "@media (min-width: 1px){" + rule + "}";
    else if (source == Supports)
        rule = "@supports (display: block){" + rule + "}";
    else if (source == Layer)
        rule = "@layer l" + n + "{" + rule + "}";
    style += rule;
    Painted painted;
    painted.style = style;
    painted.markup = "<div class=w" + n + wrapperStyle + "><div class=p" + n + "><span class=a" + n
        + "></span><div id=t" + n + " class=t" + n + " data-k=" + n + "></div></div></div>";
    painted.inShadow = random() % 4 == 0;
    return painted;
}

// `withShadows`: whether some cases are put in shadow roots (with none the
// mask's reading of each root stands alone).
QByteArray generatedPage(unsigned seed, int cases, bool withShadows)
{
    std::mt19937 random(seed);
    std::string style;
    std::string body;
    std::string shadows;
    for (int i = 0; i < cases; ++i) {
        const Painted painted = paintedCase(random, i);
        if (!painted.inShadow || !withShadows) {
            style += painted.style + "\n";
            body += painted.markup;
            continue;
        }
        // A root attached by the page, its rules its own.
        std::string host = std::to_string(i);
        host.insert(host.begin(), 'h');
        body += "<div id=" + host + "></div>";
        std::string inner = "<style>" + painted.style + "</style>" + painted.markup;
        std::string quoted;
        for (char c : inner) {
            if (c == '\\' || c == '`' || c == '$')
                quoted += '\\';
            quoted += c;
        }
        shadows += "document.getElementById('" + host + "').attachShadow({mode:'open'}).innerHTML=`" + quoted
            + "`;";
    }
    return QByteArray::fromStdString("<html><head><style>" + style + "</style></head><body>" + body
        + "<script>" + shadows + "document.title='ready'</script></body></html>");
}

// Every element, shadow roots included, that shows the SVG image, and those
// of them no blur covers.
const char kReading[] = R"((function () {
    var properties = ['background-image', 'border-image-source', '-webkit-mask-image', 'mask-image', 'content',
                      'list-style-image'];
    // A list image is drawn by a list item's marker only.
    function showsTheImage(element) {
        var own = getComputedStyle(element);
        var listItem = /list-item/.test(own.display);
        return [[own, listItem], [getComputedStyle(element, '::before'), null],
                [getComputedStyle(element, '::after'), null],
                [getComputedStyle(element, '::marker'), listItem]].some(function (pair) {
            var style = pair[0];
            var lists = pair[1] === null ? /list-item/.test(style.display) : pair[1];
            return properties.some(function (property) {
                if (property === 'list-style-image' && !lists)
                    return false;
                return (style.getPropertyValue(property) || '').indexOf('svg') >= 0;
            });
        });
    }
    function blurred(element) {
        for (var at = element; at; at = at.parentElement || (at.getRootNode() && at.getRootNode().host)) {
            if ((getComputedStyle(at).filter || '').indexOf('blur') >= 0)
                return true;
        }
        return false;
    }
    var shown = [], bare = [];
    (function visit(root) {
        root.querySelectorAll('*').forEach(function (element) {
            if (element.shadowRoot)
                visit(element.shadowRoot);
            if (showsTheImage(element)) {
                shown.push(element.id || element.className);
                if (!blurred(element))
                    bare.push(element.id || element.className);
            }
        });
    })(document);
    return JSON.stringify({ shown: shown, bare: bare });
})())";

class BlurUntilConfirmedReadsEveryPainterGuiTest : public tandrel::test::WebCompanionFixture
{
protected:
    BlurUntilConfirmedReadsEveryPainterGuiTest()
        : WebCompanionFixture(QSize(640, 480))
    {
    }
};

} // namespace

TEST_F(BlurUntilConfirmedReadsEveryPainterGuiTest, EveryElementThatShowsAnImageIsBlurred)
{
    constexpr int kCases = 40;
    for (const auto &[seed, shadows] :
        { std::pair { 0x76a1u, true }, { 0x76a2u, false }, { 0x76a3u, true } }) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const QByteArray html = generatedPage(seed, kCases, shadows);
        QString path;
        ASSERT_NO_FATAL_FAILURE(
            writePage(QStringLiteral("painters-%1.html").arg(seed), html.constData(), path));
        controller->setPrivacyMask(false);
        ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
        ASSERT_TRUE(waitUntil(
            [&] { return controller->webView()->page()->title() == QLatin1String("ready"); }, 30000));
        // Unmasked, every case shows the image: the generator proves something.
        QJsonObject reading = QJsonDocument::fromJson(run(QString::fromLatin1(kReading)).toUtf8()).object();
        ASSERT_EQ(reading.value("shown").toArray().size(), kCases) << html.toStdString();

        // The mask's first reading alone, before any change it hears of
        // afterwards reads again: each element is blurred by it.
        reading = QJsonDocument::fromJson(run(QStringLiteral("(function () { "
                                                             "window.__tandrel_control.setPrivacyMask(true); "
                                                             "return %1; })()")
                                                  .arg(QString::fromLatin1(kReading)))
                                              .toUtf8())
                      .object();
        EXPECT_EQ(reading.value("shown").toArray().size(), kCases);
        EXPECT_TRUE(reading.value("bare").toArray().isEmpty())
            << "shown unblurred by the first reading: "
            << QJsonDocument(reading.value("bare").toArray()).toJson().toStdString() << html.toStdString();

        // And drawn so, as a capture waits for.
        controller->setPrivacyMask(true);
        bool shown = false;
        controller->whenShown([&] { shown = true; });
        ASSERT_TRUE(waitUntil([&] { return shown; }, 30000));
        reading = QJsonDocument::fromJson(run(QString::fromLatin1(kReading)).toUtf8()).object();
        EXPECT_EQ(reading.value("shown").toArray().size(), kCases);
        EXPECT_TRUE(reading.value("bare").toArray().isEmpty())
            << "shown unblurred: " << QJsonDocument(reading.value("bare").toArray()).toJson().toStdString()
            << html.toStdString();
    }
}
