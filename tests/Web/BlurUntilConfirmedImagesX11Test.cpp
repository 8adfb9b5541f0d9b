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

struct ImageCase
{
    const char *name;
    // The markup that shows the image in the box ("%SVG" a data: URL of the SVG).
    const char *markup;
    bool drawsAField;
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
    QByteArray markup = QByteArray(imageCase.markup)
                            .replace("%SVG64", "data:image/svg+xml;base64," + svg.toBase64())
                            .replace("%SVG", "data:image/svg+xml," + svg.toPercentEncoding());
    server.add(QStringLiteral("/top.html"),
        { "text/html",
            QByteArray("<html><head>") + kStyle + "</head><body><input id=plain type=text value=" + kText
                + ">" + markup + "</body></html>",
            0 });
    server.add(QStringLiteral("/s.svg"), { "image/svg+xml", svg, 0 });
    server.add(QStringLiteral("/r.png"), { "image/png", pngWithText(), 0 });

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
    for (const QString &name : pictures) {
        const QImage frame(QDir(frames).filePath(name));
        ASSERT_FALSE(frame.isNull()) << name.toStdString();
        lastPlain = sharpness(frame, scaled(onScreen(plainInView), scale));
        lastShown = sharpness(frame, scaled(onScreen(shownInView), scale));
        ASSERT_GT(lastPlain, 4) << name.toStdString() << ": the page is not in the frame";
        if (imageCase.drawsAField) {
            EXPECT_LT(lastShown, lastPlain * 0.35)
                << name.toStdString() << ": the field in the image is sharp (" << lastShown << " against "
                << lastPlain << ")";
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

const char *const kImageUrls[][2]
    = { { "Served", "url(/s.svg)" }, { "Data", "url(\"%SVG\")" }, { "Base64", "url('%SVG64')" } };

std::vector<ImageCase> generatedPainterCases(int count)
{
    static std::vector<std::string> texts; // the cases point into these
    texts.reserve(2 * size_t(count));
    std::mt19937 random(0x76f0076u);
    // Each painter once, in a seeded order; the ways of writing the address in turn from a seeded start.
    std::vector<const Painter *> order;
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

} // namespace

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
        ImageCase { "RasterImageStaysSharp", "<img class=shown src=/r.png>", false }),
    [](const ::testing::TestParamInfo<ImageCase> &info) { return std::string(info.param.name); });
