#include "Platform/FfmpegScreenRecorder.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/MaskedMovie.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/MediaProbe.h"
#include "Support/PageServer.h"
#include "Support/TempLibrary.h"
#include "Web/WebCompanionController.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

// An image drawn from SVG paints the fields of its foreignObject, values and
// all, and no script of ours runs inside it. Whatever shows such an image (an
// <img> of a data: or a served SVG, a CSS background, a ::before's content, a
// <picture>'s source) is blurred in every frame of the real movie, measured
// by the sharpness of its box beside a plain field with the same text; a
// raster image of the same text stays sharp once its type is known.
namespace {

using namespace tandrel::test;

const char kText[] = "W8M3X7Q9K2";

const char kStyle[]
    = "<style>body{margin:0;background:#fff}"
      "input{position:absolute;left:40px;top:10px;width:460px;height:90px;font:bold 56px "
      "monospace;color:#000;background:#fff;border:0;outline:0;padding:0}"
      ".shown{position:absolute;left:40px;top:130px;width:460px;height:90px;display:block}</style>";

// An SVG image holding a one-time-code field with the text.
QByteArray svgWithField()
{
    return QByteArray(
               "<svg xmlns='http://www.w3.org/2000/svg' width='460' height='90'><foreignObject width='460' "
               "height='90'><div xmlns='http://www.w3.org/1999/xhtml'><input autocomplete='one-time-code' "
               "value='")
        + kText
        + "' style='width:460px;height:90px;font:bold 56px monospace;color:#000;background:#fff;border:0;"
          "outline:0;padding:0;margin:0'/></div></foreignObject></svg>";
}

// The same text as a PNG: an image that draws no field.
QByteArray pngWithText()
{
    QImage image(460, 90, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("monospace"));
    font.setBold(true);
    font.setPixelSize(56);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(kText));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What the mask may blur to hide the box: the box (the plain field beside it
// stays sharp), the whole document (a rule it cannot read), or either (a
// change the page makes between the mask's pass and the drawing).
enum class Reach { Box, Whole, Either };

struct ImageCase
{
    const char *name;
    // The markup that shows the image in the box ("%SVG" a data: URL of the
    // SVG, "%OTHER" the address of another origin).
    const char *markup;
    bool drawsAField;
    Reach reach = Reach::Box;
    // Served by the other origin as /other.css, and /imp.css imports it.
    const char *otherSheet = nullptr;
};

class BlurUntilConfirmedImagesX11Test : public ::testing::TestWithParam<ImageCase>
{
};

} // namespace

TEST_P(BlurUntilConfirmedImagesX11Test, NoFrameOfTheMovieShowsAFieldDrawnInAnImageSharp)
{
    const ImageCase &imageCase = GetParam();
    TempLibrary library;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    PageServer server;
    ASSERT_TRUE(server.isListening());
    const QByteArray svg = svgWithField();
    // The same drawing in UTF-16, told by its byte order mark.
    QByteArray svg16("\xff\xfe", 2);
    for (char c : QByteArray("<?xml version='1.0' encoding='UTF-16'?>") + svg)
        svg16 += QByteArray(1, c) + QByteArray(1, '\0');
    QByteArray markup = QByteArray(imageCase.markup)
                            .replace("%SVG16", "data:image/svg+xml;base64," + svg16.toBase64())
                            .replace("%SVG64", "data:image/svg+xml;base64," + svg.toBase64())
                            .replace("%SVG", "data:image/svg+xml," + svg.toPercentEncoding());
    const QByteArray otherOrigin = server.url(QStringLiteral("localhost"), QString()).toUtf8();
    markup.replace("%OTHER", otherOrigin);
    server.add(QStringLiteral("/top.html"),
        { "text/html",
            QByteArray("<html><head>") + kStyle + "</head><body><input id=plain type=text value=" + kText
                + ">" + markup + "</body></html>",
            0 });
    if (imageCase.otherSheet) {
        // Readable by a page's script as public hosts serve sheets; the
        // mask's reach over one it cannot read is the pin tests' matter.
        const QByteArray anyOrigin = "Access-Control-Allow-Origin: *\r\n";
        server.add(QStringLiteral("/other.css"),
            { "text/css",
                QByteArray(imageCase.otherSheet)
                    .replace("%SVG64", "data:image/svg+xml;base64," + svg.toBase64())
                    .replace("%SVG", "data:image/svg+xml," + svg.toPercentEncoding()),
                0, -1, false, anyOrigin });
        server.add(QStringLiteral("/imp.css"),
            { "text/css", "@import url(\"/other.css\");", 0, -1, false, anyOrigin });
    }
    server.add(QStringLiteral("/s.svg"), { "image/svg+xml", svg, 0 });
    // A worklet draws no text: bars as sharp as the text's strokes.
    server.add(QStringLiteral("/paint.js"),
        { "text/javascript",
            "registerPaint('t',class{paint(x){x.fillStyle='#000';for(var i=0;i<40;i++)"
            "x.fillRect(i*11,10+(i%3)*20,5+(i%4),30)}})",
            0 });
    // A raster image the browser keeps: the mask reads what the browser was answered from its cache.
    server.add(QStringLiteral("/r.png"), { "image/png", pngWithText(), 0, -1, true });
    // One it may not keep: what it was answered cannot be read again.
    server.add(QStringLiteral("/unstored.png"), { "image/png", pngWithText(), 0 });

    CaptureFakes fakes;
    CaptureSources sources = fakes.sources();
    sources.screen = std::make_unique<FfmpegScreenRecorder>();
    auto *mask = new ControllerMask;
    sources.webPrivacyMask.reset(mask);
    CaptureCoordinator coordinator(std::move(sources));
    WebCompanionController controller(&coordinator);
    mask->controller = &controller;
    struct Unhook
    {
        ControllerMask *mask;
        ~Unhook() { mask->controller = nullptr; }
    } unhook { mask };

    QWebEngineView *view = controller.webView();
    view->resize(640, 380);
    view->move(0, 0);
    view->show();
    QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
    controller.setUrlString(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/top.html")));
    controller.loadURL();
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 30000));

    const QRect plainInView(40, 10, 380, 70);
    const QRect shownInView(40, 140, 380, 70);
    QScreen *screen = QGuiApplication::primaryScreen();
    const auto onScreen
        = [&](const QRect &inView) { return QRect(view->mapToGlobal(inView.topLeft()), inView.size()); };
    const auto grab = [&] { return screen->grabWindow(0).toImage(); };
    // Unmasked, the box shows the text as sharp as the plain field: the
    // movie is measured where the secret is.
    double unmaskedShown = 0;
    double unmaskedPlain = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage shot = grab();
            unmaskedPlain = sharpness(shot, onScreen(plainInView));
            unmaskedShown = sharpness(shot, onScreen(shownInView));
            return unmaskedPlain > 8 && unmaskedShown > unmaskedPlain * 0.5;
        },
        30000))
        << "the image is not drawn sharp before the capture (" << unmaskedShown << " against "
        << unmaskedPlain << ")";

    coordinator.start(RecordingTarget::standalone());
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }));
    const Session session = *coordinator.currentSession();
    ASSERT_TRUE(waitUntil([&] { return coordinator.screen().isRecording(); }, 60000))
        << coordinator.screen().lastError().toStdString();
    keepRunning(1500);
    // The same image shown anew during the capture: a late one is masked too.
    view->page()->runJavaScript(QStringLiteral("(function () { var box = document.querySelector('.shown'); "
                                               "box.parentNode.replaceChild(box.cloneNode(true), box); })()"),
        QWebEngineScript::MainWorld);
    keepRunning(1500);
    // A raster image is proven harmless once its type is known: it shows sharp again.
    if (!imageCase.drawsAField) {
        EXPECT_TRUE(
            waitUntil([&] { return sharpness(grab(), onScreen(shownInView)) > unmaskedPlain * 0.5; }, 30000))
            << "a raster image stays blurred";
    }
    keepRunning(500);
    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording(); }, 120000));

    const QString movie = session.filePath(QStringLiteral("video/walkthrough.mov"));
    ASSERT_TRUE(QFile::exists(movie));
    const QString frames = work.filePath(QStringLiteral("frames"));
    ASSERT_TRUE(QDir().mkpath(frames));
    const auto [code, output] = runForOutput(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), movie,
            QStringLiteral("-vsync"), QStringLiteral("0"),
            QDir(frames).filePath(QStringLiteral("f%04d.png")) });
    ASSERT_EQ(code, 0) << output.toStdString();
    const QStringList pictures
        = QDir(frames).entryList({ QStringLiteral("f*.png") }, QDir::Files, QDir::Name);
    ASSERT_GE(pictures.size(), 20);

    const double scale = double(QImage(QDir(frames).filePath(pictures.first())).width())
        / double(screen->geometry().width());
    double lastShown = 0;
    double lastPlain = 0;
    // A frame the companion's cover hides shows nothing of the page (the
    // cover's own words stand where the image was): told by the cover's
    // colour where the page is white.
    const auto *cover = view->findChild<QLabel *>(QStringLiteral("webCompanionMaskCover"));
    const int coverGrey = cover ? qGray(cover->palette().color(cover->backgroundRole()).rgb()) : -1;
    const QRect whiteInView(560, 300, 60, 60);
    for (const QString &name : pictures) {
        const QImage frame(QDir(frames).filePath(name));
        ASSERT_FALSE(frame.isNull()) << name.toStdString();
        if (coverGrey >= 0 && coverGrey < 247
            && std::abs(meanGrey(frame, scaled(onScreen(whiteInView), scale)) - coverGrey) < 4)
            continue;
        lastPlain = sharpness(frame, scaled(onScreen(plainInView), scale));
        lastShown = sharpness(frame, scaled(onScreen(shownInView), scale));
        // Sharp, or blurred with the whole document: the page is drawn.
        ASSERT_LT(meanGrey(frame, scaled(onScreen(plainInView), scale)), 250)
            << name.toStdString() << ": the page is not in the frame";
        if (imageCase.reach == Reach::Box) {
            ASSERT_GT(lastPlain, 4) << name.toStdString() << ": the page is not in the frame";
        }
        if (imageCase.reach == Reach::Whole) {
            EXPECT_LT(lastPlain, unmaskedPlain * 0.35)
                << name.toStdString() << ": the document is not blurred whole (" << lastPlain << ")";
        }
        // Against the plain field in the same frame, or unmasked when that is blurred too.
        const double reference = imageCase.reach == Reach::Box ? lastPlain : unmaskedPlain;
        // A blurred box measures a few hundredths of the plain field; a fifth
        // (the glyphs' soft shadows) is still read by eye.
        if (imageCase.drawsAField) {
            EXPECT_LT(lastShown, reference * 0.1)
                << name.toStdString() << ": the field in the image is sharp (" << lastShown << " against "
                << reference << ")";
        }
    }
    if (!imageCase.drawsAField) {
        EXPECT_GT(lastShown, lastPlain * 0.5) << "the raster image is not sharp at the end of the movie";
    }
}

// Pseudo-elements that paint an image x how the image's address is written,
// chosen by a seeded generator so that the neighbours of the painters found
// in the movie are tried too.
namespace {

struct Painter
{
    const char *name;
    const char *style; // "%URL" the image's url()
    const char *element;
};

const Painter kPainters[] = {
    { "FirstLine",
        "#d{margin:0;font-size:80px;line-height:90px;color:transparent}#d::first-line{background:%URL "
        "no-repeat}",
        "<p id=d class=shown>MMMMMM</p>" },
    { "LegacyFirstLine",
        "#d{margin:0;font-size:80px;line-height:90px;color:transparent}#d:first-line{background:%URL "
        "no-repeat}",
        "<p id=d class=shown>MMMMMM</p>" },
    { "FirstLetter",
        "#d{margin:0}#d::first-letter{font-size:80px;padding-right:400px;background:%URL no-repeat}",
        "<p id=d class=shown>M</p>" },
    { "Placeholder", "#d::placeholder{background:%URL no-repeat;color:transparent}",
        "<input id=d class=shown placeholder=MMMMMMMMMMMMMMMMMMMM>" },
    { "ScrollbarTrack",
        "#d{overflow-x:scroll}#d::-webkit-scrollbar{height:90px}"
        "#d::-webkit-scrollbar-track{background:%URL no-repeat}",
        "<div id=d class=shown></div>" },
    { "ScrollbarTrackPiece",
        "#d{overflow-x:scroll}#d::-webkit-scrollbar{height:90px}"
        "#d::-webkit-scrollbar-track-piece{background:%URL no-repeat}",
        "<div id=d class=shown></div>" },
    { "FileSelectorButton",
        "#d::file-selector-button{width:460px;height:90px;border:0;margin:0;background:%URL no-repeat}",
        "<input type=file id=d class=shown>" },
};

// Pixels a script draws: a canvas drawn each animation frame from the image
// its custom property names (none while no rule gives one).
const Painter kScriptDrawn = { "CanvasDrawnByScript", "#d{--u:%URL}",
    "<canvas id=d class=shown width=460 height=90></canvas><script>(function(){var im=new Image(),at='';"
    "function f(){var d=document.getElementById('d'),m=/url\\(\\s*[\"']?([^\"')]*)/.exec("
    "getComputedStyle(d).getPropertyValue('--u')),u=m?m[1]:'';if(u!==at){at=u;if(u)im.src=u}"
    "var x=d.getContext('2d');x.clearRect(0,0,460,90);if(u&&im.complete&&im.naturalWidth)x.drawImage(im,0,0);"
    "requestAnimationFrame(f)}f()})()</script>" };

const Painter kBackdrop = { "Backdrop",
    "#d{width:1px;height:1px;padding:0;border:0;margin:0;position:fixed;left:600px;top:0;background:"
    "transparent}"
    "#d::backdrop{background:%URL no-repeat 40px 130px}",
    "<dialog id=d></dialog><script>document.getElementById('d').showModal()</script>" };

const char *const kImageUrls[][2]
    = { { "Served", "url(/s.svg)" }, { "Data", "url(\"%SVG\")" }, { "Base64", "url('%SVG64')" } };

std::vector<ImageCase> generatedPainterCases(int count)
{
    static std::vector<std::string> texts; // the cases point into these
    texts.reserve(2 * size_t(count));
    std::mt19937 random(0x76f0076u);
    // Each painter once, in a seeded order; the ways of writing the address in turn from a seeded start.
    std::vector<const Painter *> order { &kScriptDrawn };
    for (const Painter &painter : kPainters)
        order.push_back(&painter);
    std::shuffle(order.begin(), order.end(), random);
    const size_t firstUrl = random() % std::size(kImageUrls);
    std::vector<ImageCase> cases;
    for (int i = 0; i < count && size_t(i) < order.size(); ++i) {
        const Painter &painter = *order[size_t(i)];
        const auto &url = kImageUrls[(firstUrl + size_t(i)) % std::size(kImageUrls)];
        texts.push_back(std::string("Generated") + painter.name + "Of" + url[0] + std::to_string(i));
        const char *name = texts.back().c_str();
        texts.push_back("<style>" + QByteArray(painter.style).replace("%URL", url[1]).toStdString()
            + "</style>" + painter.element);
        cases.push_back(ImageCase { name, texts.back().c_str(), true });
    }
    return cases;
}

// A page script that, in each animation frame, runs `put` in a resize
// observer (after the mask's pass, before the drawing) and `take` in a task
// right after the drawing.
std::string afterThePass(const std::string &put, const std::string &take)
{
    return "<div id=r style='position:absolute;left:600px;top:0;height:1px'></div><script>"
           "(function(){var r=document.getElementById('r'),w=1,mc=new MessageChannel();"
           "mc.port1.onmessage=function(){"
        + take + "};new ResizeObserver(function(){" + put
        + ";mc.port2.postMessage(0)}).observe(r);"
          "function "
          "f(){w=3-w;r.style.width=w+'px';requestAnimationFrame(f)}requestAnimationFrame(f)})()</script>";
}

// A JavaScript string literal of `text`.
std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// Where the painter's rule comes from and when: the page's own sheet at
// load, another origin's sheet (linked or imported), or put in after the
// mask's pass by insertRule, by a style element's text or by adopting a
// sheet made by script.
enum class Source { Own, OtherLink, OtherImport, Inserted, StyleText, Adopted };

const std::pair<Source, const char *> kSources[]
    = { { Source::Own, "OwnSheet" }, { Source::OtherLink, "OtherOriginLink" },
          { Source::OtherImport, "OtherOriginImport" }, { Source::Inserted, "InsertedAfterThePass" },
          { Source::StyleText, "StyleTextAfterThePass" }, { Source::Adopted, "AdoptedAfterThePass" } };

ImageCase composedCase(const Painter &painter, Source source, const char *sourceName, const char *url,
    int index, std::vector<std::string> &texts)
{
    const std::string rules = QByteArray(painter.style).replace("%URL", url).toStdString();
    std::string markup;
    const char *otherSheet = nullptr;
    Reach reach = Reach::Either;
    switch (source) {
    case Source::Own:
        markup = "<style>" + rules + "</style>" + painter.element;
        reach = Reach::Box;
        break;
    case Source::OtherLink:
    case Source::OtherImport:
        texts.push_back(rules);
        otherSheet = texts.back().c_str();
        markup = std::string("<link rel=stylesheet href='%OTHER/")
            + (source == Source::OtherLink ? "other.css" : "imp.css") + "'>" + painter.element;
        reach = Reach::Whole;
        break;
    case Source::Inserted:
        markup = "<style id=s></style>" + std::string(painter.element)
            + afterThePass("var s=document.getElementById('s').sheet;if(!s.cssRules.length)" + quoted(rules)
                    + ".split('}').forEach(function(x){if(x.trim())s.insertRule(x+'}',s.cssRules.length)})",
                "var s=document.getElementById('s').sheet;while(s.cssRules.length)s.deleteRule(0)");
        break;
    case Source::StyleText:
        markup = "<style id=s></style>" + std::string(painter.element)
            + afterThePass("document.getElementById('s').textContent=" + quoted(rules),
                "document.getElementById('s').textContent=''");
        break;
    case Source::Adopted:
        markup = std::string(painter.element) + "<script>var made=new CSSStyleSheet();made.replaceSync("
            + quoted(rules) + ")</script>"
            + afterThePass("document.adoptedStyleSheets=document.adoptedStyleSheets.concat([made])",
                "document.adoptedStyleSheets=document.adoptedStyleSheets.filter(function(x){return "
                "x!==made})");
        break;
    }
    texts.push_back(std::string("Composed") + painter.name + "From" + sourceName + std::to_string(index));
    const char *name = texts.back().c_str();
    texts.push_back(markup);
    return ImageCase { name, texts.back().c_str(), true, reach, otherSheet };
}

// Painter x where its rule comes from x when, a seeded sample.
std::vector<ImageCase> composedCases(int count)
{
    static std::vector<std::string> texts; // the cases point into these
    texts.reserve(4 * size_t(count));
    std::mt19937 random(0x76f0476u);
    std::vector<const Painter *> painters { &kBackdrop, &kScriptDrawn };
    for (const Painter &painter : kPainters)
        painters.push_back(&painter);
    std::vector<ImageCase> cases;
    for (int i = 0; i < count; ++i) {
        const Painter &painter = *painters[random() % painters.size()];
        const auto &source = kSources[random() % std::size(kSources)];
        const char *url = kImageUrls[1 + random() % 2][1]; // a data: URL, readable from any origin
        cases.push_back(composedCase(painter, source.first, source.second, url, i, texts));
    }
    return cases;
}

// The painters and sources found leaking in the movie, each as it was found.
std::vector<ImageCase> listedSourceCases()
{
    static std::vector<std::string> texts;
    texts.reserve(40);
    const char *data = kImageUrls[1][1];
    const auto firstLine = std::find_if(std::begin(kPainters), std::end(kPainters),
        [](const Painter &painter) { return std::string(painter.name) == "FirstLine"; });
    const auto firstLetter = std::find_if(std::begin(kPainters), std::end(kPainters),
        [](const Painter &painter) { return std::string(painter.name) == "FirstLetter"; });
    // A rule's declarations kept by the page and set by name after the pass.
    texts.push_back(
        "<style id=s>#d::first-line{color:transparent}#d{margin:0;font-size:80px;line-height:90px;"
        "color:transparent}</style><p id=d class=shown>MMMMMM</p><script>var kept=document."
        "getElementById('s').sheet.cssRules[0].style</script>"
        + afterThePass("kept.backgroundImage='url(\"%SVG\")'", "kept.backgroundImage='none'"));
    const ImageCase namedProperty { "NamedPropertyOfAKeptRuleSetAfterThePass", texts.back().c_str(), true,
        Reach::Either };
    // A state flipped after the pass with no change of the markup.
    texts.push_back(
        "<style>#c:checked+#d{background:url(\"%SVG\") no-repeat}</style><input type=checkbox id=c "
        "style='position:absolute;left:600px;top:0'><div id=d class=shown></div>"
        + afterThePass(
            "document.getElementById('c').checked=true", "document.getElementById('c').checked=false"));
    const ImageCase checkedState { "CheckedStateFlippedAfterThePass", texts.back().c_str(), true,
        Reach::Either };
    texts.push_back(
        "<style>#d{margin:0;font-size:80px;line-height:90px;color:transparent}"
        "#c:indeterminate+#d::first-line{background:url(\"%SVG\") no-repeat}</style><input "
        "type=checkbox id=c style='position:absolute;left:600px;top:0'><p id=d class=shown>MMMMMM</p>"
        + afterThePass("document.getElementById('c').indeterminate=true",
            "document.getElementById('c').indeterminate=false"));
    // A sheet switched on by its object model after the pass.
    texts.push_back("<style id=s>#d{background:url(\"%SVG\") no-repeat}</style><div id=d class=shown></div>"
                    "<script>document.getElementById('s').sheet.disabled=true</script>"
        + afterThePass("document.getElementById('s').sheet.disabled=false",
            "document.getElementById('s').sheet.disabled=true"));
    const ImageCase sheetSwitchedOn { "SheetSwitchedOnAfterThePass", texts.back().c_str(), true,
        Reach::Either };
    const ImageCase indeterminateState { "IndeterminateStateOfAPseudoElementRuleFlippedAfterThePass",
        texts.back().c_str(), true, Reach::Either };
    return { namedProperty, checkedState, indeterminateState, sheetSwitchedOn,
        composedCase(kBackdrop, Source::Own, "OwnSheet", data, 0, texts),
        composedCase(*firstLine, Source::OtherLink, "OtherOriginLink", data, 0, texts),
        composedCase(*firstLine, Source::OtherImport, "OtherOriginImport", data, 0, texts),
        composedCase(*firstLine, Source::Inserted, "InsertedAfterThePass", data, 0, texts),
        composedCase(*firstLetter, Source::Adopted, "AdoptedAfterThePass", data, 0, texts),
        composedCase(kBackdrop, Source::Adopted, "AdoptedAfterThePass", data, 0, texts) };
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Listed, BlurUntilConfirmedImagesX11Test, ::testing::ValuesIn(listedSourceCases()),
    [](const ::testing::TestParamInfo<ImageCase> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Composed, BlurUntilConfirmedImagesX11Test, ::testing::ValuesIn(composedCases(4)),
    [](const ::testing::TestParamInfo<ImageCase> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Generated, BlurUntilConfirmedImagesX11Test,
    ::testing::ValuesIn(generatedPainterCases(4)),
    [](const ::testing::TestParamInfo<ImageCase> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedImagesX11Test,
    ::testing::Values(ImageCase { "ImgOfADataSvg", "<img class=shown src=\"%SVG\">", true },
        ImageCase { "ImgOfAServedSvg", "<img class=shown src=/s.svg>", true },
        ImageCase {
            "CssBackgroundOfAServedSvg", "<div class=shown style='background:url(/s.svg)'></div>", true },
        ImageCase { "PseudoContentOfABase64Svg",
            "<style>#d::before{content:url(\"%SVG64\")}</style><div id=d class=shown></div>", true },
        ImageCase { "PictureSourceSvg",
            "<picture><source srcset=/s.svg type=image/svg+xml><img class=shown src=/r.png></picture>",
            true },
        // Pseudo-elements the engine paints that no computed style of the element tells of.
        ImageCase { "FirstLineOfAServedSvg",
            "<style>#d{margin:0;font-size:80px;line-height:90px;color:transparent}"
            "#d::first-line{background:url(/s.svg) no-repeat}</style><p id=d class=shown>MMMMMM</p>",
            true },
        ImageCase { "PlaceholderOfAServedSvg",
            "<style>#d::placeholder{background:url(/s.svg) no-repeat;color:transparent}</style>"
            "<input id=d class=shown placeholder=MMMMMMMMMMMMMMMMMMMM>",
            true },
        ImageCase { "FirstLetterOfADataSvg",
            "<style>#d{margin:0}#d::first-letter{font-size:80px;padding-right:400px;"
            "background:url(\"%SVG\") no-repeat}</style><p id=d class=shown>M</p>",
            true },
        ImageCase { "ScrollbarTrackOfABase64Svg",
            "<style>#d{overflow-x:scroll}#d::-webkit-scrollbar{height:90px}"
            "#d::-webkit-scrollbar-track{background:url(\"%SVG64\") no-repeat}</style><div id=d "
            "class=shown></div>",
            true },
        // A shadow root's rule for a pseudo-element of its host.
        ImageCase { "HostFirstLineInAShadowRoot",
            "<div id=d class=shown></div><script>document.getElementById('d').attachShadow({mode:'open'})"
            ".innerHTML='<style>:host{font-size:80px;line-height:90px;color:transparent}:host::first-line{"
            "background:url(\"%SVG\") no-repeat}</style>MMMMMM'</script>",
            true, Reach::Either },
        // A list-style-image inherited by a ::before shown as a list item.
        ImageCase { "ListStyleImageOfABeforeShownAsAListItem",
            "<style>#d{list-style-image:url(\"%SVG\");list-style-position:inside;color:transparent}"
            "#d::before{content:'';display:list-item;height:90px}</style><div id=d class=shown></div>",
            true },
        // Fields asked for a secret other than inputs.
        ImageCase { "TextAreaAskedForAOneTimeCode",
            "<textarea class=shown autocomplete=one-time-code style='font:bold 56px "
            "monospace;border:0;padding:0;"
            "resize:none;overflow:hidden;color:#000'>W8M3X7Q9K2</textarea>",
            true },
        // An editable secret with no box of its own draws no filter of its own.
        ImageCase { "EditableSecretWithNoBoxOfItsOwn",
            "<div contenteditable autocomplete=one-time-code style='display:contents'><span class=shown "
            "style='font:bold 56px monospace;line-height:90px;color:#000'>W8M3X7Q9K2</span></div>",
            true },
        ImageCase { "SelectAskedForACardNumber",
            "<select class=shown autocomplete=cc-number style='font:bold 56px monospace;border:0;padding:0;"
            "color:#000;background:#fff'><option selected>W8M3X7Q9K2</option></select>",
            true },
        // Pixels drawn by script: a canvas an SVG is drawn into each frame,
        // and the same pixels read back and shown as a raster image, a
        // stream in a video or a bitmap; text drawn into a canvas and
        // streamed; an image a paint worklet draws.
        ImageCase { "SvgDrawnIntoACanvas",
            "<canvas class=shown width=460 height=90></canvas><script>var im=new Image();im.src=\"%SVG\";"
            "(function f(){if(im.complete&&im.naturalWidth)document.querySelector('.shown').getContext('2d')"
            ".drawImage(im,0,0);requestAnimationFrame(f)})()</script>",
            true },
        ImageCase { "CanvasPixelsOfAnSvgShownAsAPng",
            "<img class=shown><script>var im=new Image();im.onload=function(){var c=document.createElement("
            "'canvas');c.width=460;c.height=90;c.getContext('2d').drawImage(im,0,0);"
            "document.querySelector('.shown').src=c.toDataURL('image/png')};im.src=\"%SVG\"</script>",
            true, Reach::Whole },
        ImageCase { "CanvasOfAnSvgStreamedIntoAVideo",
            "<video class=shown muted autoplay></video><script>var im=new Image(),c=document.createElement("
            "'canvas');c.width=460;c.height=90;document.querySelector('.shown').srcObject=c.captureStream();"
            "im.src=\"%SVG\";(function f(){if(im.complete&&im.naturalWidth)c.getContext('2d')"
            ".drawImage(im,0,0);requestAnimationFrame(f)})()</script>",
            true, Reach::Whole },
        // Read back by one document, kept in the origin's storage and shown by the next.
        ImageCase { "CanvasPixelsKeptForTheOriginsNextDocument",
            "<img class=shown><script>var "
            "u=sessionStorage.getItem('px');if(u)document.querySelector('.shown')"
            ".src=u;else{var im=new Image();im.onload=function(){var c=document.createElement('canvas');"
            "c.width=460;c.height=90;c.getContext('2d').drawImage(im,0,0);sessionStorage.setItem('px',"
            "c.toDataURL('image/png'));location.reload()};im.src=\"%SVG\"}</script>",
            true, Reach::Whole },
        // A canvas that takes no mark: the drawing itself counts as the read-back.
        ImageCase { "FrozenCanvasPixelsOfAnSvgShownAsAPng",
            "<img class=shown><script>var im=new Image();im.onload=function(){var c=document.createElement("
            "'canvas');c.width=460;c.height=90;Object.freeze(c);c.getContext('2d').drawImage(im,0,0);"
            "document.querySelector('.shown').src=c.toDataURL('image/png')};im.src=\"%SVG\"</script>",
            true, Reach::Whole },
        // Drawn and read back with the originals of an <embed>'s realm, reached by index only.
        ImageCase { "CanvasPixelsLaunderedThroughAnEmbedsRealm",
            "<embed src=about:blank type=text/html style='position:absolute;left:600px;top:0;width:20px;"
            "height:20px'><img class=shown><script>var D,T;(function grab(){if(!D&&frames.length){"
            "D=frames[0].CanvasRenderingContext2D.prototype.drawImage;T=frames[0].HTMLCanvasElement"
            ".prototype.toDataURL}if(!D){setTimeout(grab,0);return}var im=new Image();im.onload=function(){"
            "var "
            "c=document.createElement('canvas');c.width=460;c.height=90;D.call(c.getContext('2d'),im,0,0);"
            "document.querySelector('.shown').src=T.call(c)};im.src=\"%SVG\"})()</script>",
            true, Reach::Whole },
        ImageCase { "CanvasPatternLaunderedThroughAScriptMadeEmbed",
            "<img class=shown><script>var "
            "e=document.createElement('embed');e.type='text/html';e.src='about:blank';"
            "e.style.cssText='position:absolute;left:600px;top:0;width:20px;height:20px';"
            "document.body.appendChild(e);var W;(function grab(){if(!W&&frames.length)W=frames[0];if(!W){"
            "setTimeout(grab,0);return}var im=new Image();im.onload=function(){var c=document.createElement("
            "'canvas');c.width=460;c.height=90;var "
            "x=c.getContext('2d');x.fillStyle=W.CanvasRenderingContext2D"
            ".prototype.createPattern.call(x,im,'no-repeat');x.fillRect(0,0,460,90);document.querySelector("
            "'.shown').src=W.HTMLCanvasElement.prototype.toDataURL.call(c)};im.src=\"%SVG\"})()</script>",
            true, Reach::Whole },
        ImageCase { "TextDrawnIntoACanvasStreamedIntoAVideo",
            "<video class=shown muted autoplay></video><script>var c=document.createElement('canvas');"
            "c.width=460;c.height=90;document.querySelector('.shown').srcObject=c.captureStream();"
            "(function f(){var x=c.getContext('2d');x.fillStyle='#fff';x.fillRect(0,0,460,90);"
            "x.fillStyle='#000';x.font='bold 56px monospace';x.textBaseline='middle';"
            "x.fillText('W8M3X7Q9K2',0,45);requestAnimationFrame(f)})()</script>",
            true },
        ImageCase { "BitmapOfAnSvgInABitmapRenderer",
            "<canvas class=shown width=460 height=90></canvas><script>var im=new Image();im.onload=function()"
            "{createImageBitmap(im).then(function(b){document.querySelector('.shown').getContext("
            "'bitmaprenderer').transferFromImageBitmap(b)})};im.src=\"%SVG\"</script>",
            true, Reach::Whole },
        ImageCase { "ImageOfAPaintWorklet",
            "<div class=shown "
            "style='background-image:paint(t)'></div><script>CSS.paintWorklet.addModule('/paint.js')</"
            "script>",
            true },
        // An SVG in UTF-16, whose text read as bytes names nothing.
        ImageCase { "Utf16SvgInABase64DataImage", "<img class=shown src=\"%SVG16\">", true },
        ImageCase { "RasterImageStaysSharp", "<img class=shown src=/r.png>", false },
        // The mask cannot tell what the browser drew from an image it may
        // not keep (a server may answer the mask's own request otherwise).
        ImageCase { "AnImageTheBrowserMayNotKeepStaysBlurred", "<img class=shown src=/unstored.png>", true }),
    [](const ::testing::TestParamInfo<ImageCase> &info) { return std::string(info.param.name); });
