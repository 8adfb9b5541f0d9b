#include "Support/Capture/MaskedMovie.h"
#include "Support/TempLibrary.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

// A capture that records the screen while the web companion shows a field
// whose autocomplete says current-password, on a busy page slow to draw the
// mask: no frame of the movie, the very first included, shows its value in clear. Measured in the real movie
// by the field's sharpness beside a plain field showing the same text, never blurred.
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

class BlurFromTheFirstFrameX11Test : public ::testing::TestWithParam<SessionKind>
{
};

} // namespace

TEST_P(BlurFromTheFirstFrameX11Test, NoFrameShowsTheSecretField)
{
    TempLibrary library;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    MaskedCompanionCapture capture(QSize(640, 360));
    CaptureCoordinator &coordinator = capture.coordinator;
    ASSERT_TRUE(capture.loadPage(work.path(), kPage));

    // Where the two fields' text stands on screen.
    const QRect plainInView(40, 10, 380, 70);
    const QRect secretInView(40, 190, 380, 70);
    const auto onScreen = [&](const QRect &inView) { return capture.onScreen(inView); };
    const auto grab = [] { return MaskedCompanionCapture::grabScreen(); };
    // The page drawn in clear: both fields as sharp as each other.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage shot = grab();
            const double plain = sharpness(shot, onScreen(plainInView));
            return plain > 8 && std::abs(sharpness(shot, onScreen(secretInView)) - plain) < plain * 0.2;
        },
        30000))
        << "the page is not drawn in clear before the capture";

    QString failure;
    const auto session = capture.record(
        [&] {
            if (GetParam() == SessionKind::workflow)
                coordinator.start(RecordingTarget::standalone());
            else
                coordinator.startCaptureGeneric(GetParam(), BrowserMode::uxUI);
        },
        failure);
    ASSERT_TRUE(session) << failure.toStdString();
    keepRunning(1500);
    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording(); }, 120000));

    // The movie's first 38 frames (2.5 seconds at 15 a second), as FFmpeg
    // decodes them. Counted by frame, not by stamp: the stamps follow the
    // session's clock, so under load the first one can come seconds in.
    const QString movie = session->filePath(QStringLiteral("video/walkthrough.mov"));
    ASSERT_TRUE(QFile::exists(movie));
    const QStringList pictures = movieFrames(
        movie, work.filePath(QStringLiteral("frames")), QStringLiteral("select=lt(n\\,38)"), failure);
    ASSERT_GE(pictures.size(), 2) << failure.toStdString();

    const double scale = MaskedCompanionCapture::movieScale(QImage(pictures.first()).width());
    for (const QString &name : pictures) {
        const QImage frame(name);
        ASSERT_FALSE(frame.isNull()) << name.toStdString();
        const double plain = sharpness(frame, scaled(onScreen(plainInView), scale));
        const double secret = sharpness(frame, scaled(onScreen(secretInView), scale));
        ASSERT_GT(plain, 4) << name.toStdString() << ": the page is not in the frame";
        EXPECT_LT(secret, plain * 0.35)
            << name.toStdString() << ": the secret field is sharp (" << secret << " against " << plain << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(BlurFromTheFirstFrame, BlurFromTheFirstFrameX11Test,
    ::testing::Values(SessionKind::workflow, SessionKind::feedback),
    [](const ::testing::TestParamInfo<SessionKind> &info) {
        return info.param == SessionKind::workflow ? std::string("WorkflowCapture")
                                                   : std::string("ReviewCapture");
    });
