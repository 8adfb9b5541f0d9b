#include "Platform/FfmpegScreenRecorder.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/MediaProbe.h"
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
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <cmath>

// A capture that records the screen while the web companion shows a field
// whose autocomplete says current-password, on a busy page slow to draw the
// mask: no frame of the movie, the very first included, shows its value in clear. Measured in the real movie by the
// field's sharpness beside a plain field showing the same text, never blurred.
namespace {

using namespace tandrel::test;

// The page: the same text twice, once in a plain field, once in a secret one.
const char kPage[] = R"(<html><head><style>
body{margin:0;background:#fff}
input{position:absolute;left:40px;width:460px;height:90px;font:bold 56px monospace;color:#000;
background:#fff;border:0;outline:0;padding:0}
</style><script>
// A busy page: its main thread, which draws the mask, is free only now and then.
setInterval(function () { var t = Date.now(); while (Date.now() - t < 500) {} }, 550);
</script></head><body>
<input id="plain" type="text" value="W8M3X7Q9K2">
<input id="secret" type="text" autocomplete="current-password" value="W8M3X7Q9K2" style="top:180px">
</body></html>)";

// The capture's mask pushed into the one web companion of the test.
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

class BlurFromTheFirstFrameX11Test : public ::testing::TestWithParam<SessionKind>
{
};

} // namespace

TEST_P(BlurFromTheFirstFrameX11Test, NoFrameShowsTheSecretField)
{
    TempLibrary library;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString pagePath = work.filePath(QStringLiteral("login.html"));
    QFile page(pagePath);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(kPage);
    page.close();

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
    view->resize(640, 360);
    view->move(0, 0);
    view->show();
    QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
    controller.setUrlString(QUrl::fromLocalFile(pagePath).toString());
    controller.loadURL();
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 30000));

    // Where the two fields' text stands on screen.
    const QRect plainInView(40, 10, 380, 70);
    const QRect secretInView(40, 190, 380, 70);
    QScreen *screen = QGuiApplication::primaryScreen();
    const auto onScreen = [&](const QRect &inView) {
        return QRect(view->mapToGlobal(inView.topLeft()), inView.size());
    };
    const auto grab = [&] { return screen->grabWindow(0).toImage(); };
    // The page drawn in clear: both fields as sharp as each other.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage shot = grab();
            const double plain = sharpness(shot, onScreen(plainInView));
            return plain > 8 && std::abs(sharpness(shot, onScreen(secretInView)) - plain) < plain * 0.2;
        },
        30000))
        << "the page is not drawn in clear before the capture";

    if (GetParam() == SessionKind::workflow)
        coordinator.start(RecordingTarget::standalone());
    else
        coordinator.startCaptureGeneric(GetParam(), BrowserMode::uxUI);
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }));
    const Session session = *coordinator.currentSession();
    ASSERT_TRUE(waitUntil([&] { return coordinator.screen().isRecording(); }, 60000))
        << coordinator.screen().lastError().toStdString();
    keepRunning(1500);
    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording(); }, 120000));

    // Every frame of the movie's first 2.5 seconds, as FFmpeg decodes it.
    const QString movie = session.filePath(QStringLiteral("video/walkthrough.mov"));
    ASSERT_TRUE(QFile::exists(movie));
    const QString frames = work.filePath(QStringLiteral("frames"));
    ASSERT_TRUE(QDir().mkpath(frames));
    const auto [code, output] = runForOutput(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), movie, QStringLiteral("-vf"),
            QStringLiteral("select=lte(t\\,2.5)"), QStringLiteral("-vsync"), QStringLiteral("0"),
            QDir(frames).filePath(QStringLiteral("f%03d.png")) });
    ASSERT_EQ(code, 0) << output.toStdString();
    const QStringList pictures = QDir(frames).entryList({ QStringLiteral("f*.png") }, QDir::Files, QDir::Name);
    ASSERT_GE(pictures.size(), 2);

    const double scale = double(QImage(QDir(frames).filePath(pictures.first())).width())
        / double(screen->geometry().width());
    for (const QString &name : pictures) {
        const QImage frame(QDir(frames).filePath(name));
        ASSERT_FALSE(frame.isNull()) << name.toStdString();
        const double plain = sharpness(frame, scaled(onScreen(plainInView), scale));
        const double secret = sharpness(frame, scaled(onScreen(secretInView), scale));
        ASSERT_GT(plain, 4) << name.toStdString() << ": the page is not in the frame";
        EXPECT_LT(secret, plain * 0.35) << name.toStdString() << ": the secret field is sharp (" << secret
                                        << " against " << plain << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(BlurFromTheFirstFrame, BlurFromTheFirstFrameX11Test,
    ::testing::Values(SessionKind::workflow, SessionKind::feedback),
    [](const ::testing::TestParamInfo<SessionKind> &info) {
        return info.param == SessionKind::workflow ? std::string("WorkflowCapture") : std::string("ReviewCapture");
    });
