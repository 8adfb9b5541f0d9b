#include "Platform/FfmpegScreenRecorder.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/MediaProbe.h"
#include "Support/PageServer.h"
#include "Support/TempLibrary.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <cmath>

// A frame of another origin that comes during a capture, inserted late or
// navigated, whose document holds a secret field and then waits five seconds
// for a script: no frame of the real movie shows the field sharp, measured by
// the sharpness of its box beside a plain field with the same text. The
// frame's own plain field darkens its box by the end of the movie, so the
// frame was on screen.
namespace {

using namespace tandrel::test;

const char kStyle[]
    = "<style>body{margin:0;background:#fff}"
      "input{position:absolute;left:0;width:460px;height:90px;font:bold 56px monospace;color:#000;"
      "background:#fff;border:0;outline:0;padding:0}</style>";

// The top page: a plain field, and a frame of another origin that shows nothing yet.
QByteArray topPage(const QString &blankFrame)
{
    return QByteArray("<html><head>") + kStyle
        + "<style>iframe{position:absolute;left:40px;top:120px;width:560px;height:230px;border:0}</style>"
        + "</head><body><input id=plain type=text value=W8M3X7Q9K2 style='left:40px;top:10px'>"
        + "<iframe id=nav src='" + blankFrame.toUtf8() + "'></iframe></body></html>";
}

// The frame's document: a plain field, then a secret one, then a script that
// keeps the document from being ready for five seconds.
QByteArray framePage(const QString &slowScript)
{
    return QByteArray("<html><head>") + kStyle + "</head><body>"
        + "<input id=framePlain type=text value=W8M3X7Q9K2 style='top:10px'>"
        + "<input id=secret autocomplete=current-password value=W8M3X7Q9K2 style='top:120px'>"
        + "<script src='" + slowScript.toUtf8() + "'></script></body></html>";
}

class ControllerMask final : public WebCompanionPrivacyMask
{
public:
    WebCompanionController *controller = nullptr;
    void setPrivacyMask(State state) override
    {
        if (controller)
            controller->setPrivacyMask(state);
    }
    void whenShown(std::function<void()> shown) override
    {
        if (controller)
            controller->whenShown(std::move(shown));
        else
            shown();
    }
};

// The mean difference of neighbouring pixels' greys: high for crisp glyphs,
// low once blurred.
// The mean grey of an area: 255 where nothing is drawn on the white page.
double meanGrey(const QImage &image, const QRect &area)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const QRect inside = area.intersected(grey.rect());
    if (inside.isEmpty())
        return 255;
    double sum = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = inside.left(); x <= inside.right(); ++x)
            sum += line[x];
    }
    return sum / (double(inside.width()) * inside.height());
}

double sharpness(const QImage &image, const QRect &area)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const QRect inside = area.intersected(grey.rect().adjusted(0, 0, -1, -1));
    if (inside.width() < 2 || inside.height() < 1)
        return 0;
    double sum = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = inside.left(); x < inside.right(); ++x)
            sum += std::abs(int(line[x + 1]) - int(line[x]));
    }
    return sum / (double(inside.width() - 1) * inside.height());
}

QRect scaled(const QRect &rect, double scale)
{
    return QRect(QPoint(std::lround(rect.left() * scale), std::lround(rect.top() * scale)),
        QSize(std::lround(rect.width() * scale), std::lround(rect.height() * scale)));
}

void keepRunning(int ms)
{
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

struct FrameCase
{
    const char *name;
    // The page script that brings the frame, given the frame's address.
    const char *script;
};

class BlurUntilConfirmedX11Test : public ::testing::TestWithParam<FrameCase>
{
};

} // namespace

TEST_P(BlurUntilConfirmedX11Test, NoFrameOfTheMovieShowsTheFramedSecretSharp)
{
    const FrameCase &frameCase = GetParam();
    TempLibrary library;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/top.html"),
        { "text/html", topPage(server.url(QStringLiteral("localhost"), QStringLiteral("/blank.html"))), 0 });
    server.add(QStringLiteral("/blank.html"),
        { "text/html", "<html><body style='background:#fff'></body></html>", 0 });
    server.add(QStringLiteral("/f.html"), { "text/html", framePage(QStringLiteral("/slow.js")), 0 });
    server.add(QStringLiteral("/slow.js"), { "text/javascript", "document.title = 'late';", 5000 });
    // The same document again, for the screen after the capture.
    server.add(QStringLiteral("/again.html"), { "text/html", framePage(QStringLiteral("/quick.js")), 0 });
    server.add(QStringLiteral("/quick.js"), { "text/javascript", "document.title = 'again';", 0 });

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
    const QRect framePlainInView(40, 130, 380, 70);
    const QRect secretInView(40, 240, 380, 70);
    QScreen *screen = QGuiApplication::primaryScreen();
    const auto onScreen
        = [&](const QRect &inView) { return QRect(view->mapToGlobal(inView.topLeft()), inView.size()); };
    const auto grab = [&] { return screen->grabWindow(0).toImage(); };
    ASSERT_TRUE(waitUntil([&] { return sharpness(grab(), onScreen(plainInView)) > 8; }, 30000))
        << "the page is not drawn before the capture";

    coordinator.start(RecordingTarget::standalone());
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }));
    const Session session = *coordinator.currentSession();
    ASSERT_TRUE(waitUntil([&] { return coordinator.screen().isRecording(); }, 60000))
        << coordinator.screen().lastError().toStdString();
    keepRunning(500);
    // The page's own script brings the frame, as a page does.
    view->page()->runJavaScript(QString::fromUtf8(frameCase.script)
                                    .arg(server.url(QStringLiteral("localhost"), QStringLiteral("/f.html"))),
        QWebEngineScript::MainWorld);
    // Past the slow script, and some moments with the document ready.
    ASSERT_TRUE(waitUntil([&] { return server.served(QStringLiteral("/slow.js")) == 1; }, 30000));
    keepRunning(1500);
    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording(); }, 120000));

    // Where the test measures, the secret shows sharp without the mask: the
    // frame, pointed at its document once more now that nothing masks the
    // companion, draws the secret field sharp in the box the movie is
    // measured in, beside the plain field as sharp.
    ASSERT_TRUE(waitUntil([&] { return !controller.isPrivacyMasked(); }, 30000));
    view->page()->runJavaScript(
        QStringLiteral("document.querySelector('iframe').src = '%1'")
            .arg(server.url(QStringLiteral("localhost"), QStringLiteral("/again.html"))),
        QWebEngineScript::MainWorld);
    double unmaskedSecret = 0;
    double unmaskedPlain = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage shot = grab();
            unmaskedSecret = sharpness(shot, onScreen(secretInView));
            unmaskedPlain = sharpness(shot, onScreen(framePlainInView));
            return server.served(QStringLiteral("/quick.js")) == 1 && unmaskedPlain > 4
                && unmaskedSecret > unmaskedPlain * 0.5;
        },
        30000))
        << "the measured box never shows the secret sharp unmasked (" << unmaskedSecret << " against "
        << unmaskedPlain << ")";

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
    double lastFrameInk = 255;
    for (const QString &name : pictures) {
        const QImage frame(QDir(frames).filePath(name));
        ASSERT_FALSE(frame.isNull()) << name.toStdString();
        const double plain = sharpness(frame, scaled(onScreen(plainInView), scale));
        const double secret = sharpness(frame, scaled(onScreen(secretInView), scale));
        ASSERT_GT(plain, 4) << name.toStdString() << ": the page is not in the frame";
        EXPECT_LT(secret, plain * 0.35) << name.toStdString() << ": the framed secret field is sharp ("
                                        << secret << " against " << plain << ")";
        lastFrameInk = meanGrey(frame, scaled(onScreen(framePlainInView), scale));
    }
    // The frame's document was on screen by the end, blurred or not: its
    // plain field's text darkens its box.
    EXPECT_LT(lastFrameInk, 250) << "the frame never showed in the movie";
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedX11Test,
    ::testing::Values(
        FrameCase { "LateSlowFrameOfAnotherOrigin",
            "(function () { document.getElementById('nav').remove(); var f = "
            "document.createElement('iframe'); f.src = '%1'; document.body.appendChild(f); })()" },
        FrameCase { "FrameNavigatedDuringTheCapture", "document.getElementById('nav').src = '%1'" }),
    [](const ::testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.name); });
