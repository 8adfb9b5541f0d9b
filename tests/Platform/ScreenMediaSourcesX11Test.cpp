#include "Capture/CaptureSourcesFactory.h"
#include "Platform/FfmpegScreenRecorder.h"
#include "Platform/MediaTestSupport.h"
#include "Platform/X11ClickScreenshotCapturer.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tandrel::test::probeMovie;
using tandrel::test::stillTrueAfter;
using tandrel::test::waitUntil;

namespace {

// What a capture on this desktop gets from the factory, driven the way the
// coordinator drives it: movie, clicks while recording, stop, stills.
TEST(ScreenMediaSourcesOnX11, ACaptureLeavesAMovieStillsAndClickScreenshots)
{
    CaptureSources sources = CaptureSourcesFactory::makeCaptureSources();
    ASSERT_NE(dynamic_cast<FfmpegScreenRecorder *>(sources.screen.get()), nullptr);
    ASSERT_NE(dynamic_cast<X11ClickScreenshotCapturer *>(sources.clickScreenshots.get()), nullptr);

    QTemporaryDir session;
    auto started = sources.screen->start(session.path(), ScreenCaptureSource::MicrophoneAudio::excluded, 0);
    ASSERT_TRUE(waitUntil([&] { return started.isFinished(); }));
    ASSERT_TRUE(sources.screen->isRecording());

    auto first = sources.clickScreenshots->captureClick(session.path(), 1, QPointF(100, 100));
    auto second = sources.clickScreenshots->captureClick(session.path(), 2, QPointF(1200, 900));
    ASSERT_TRUE(waitUntil([&] { return first.isFinished() && second.isFinished(); }));
    ASSERT_TRUE(stillTrueAfter(1500, [&] { return sources.screen->isRecording(); }))
        << "the recording stopped by itself";

    auto stopped = sources.screen->stop();
    ASSERT_TRUE(waitUntil([&] { return stopped.isFinished(); }, 60000));
    const QString movie = session.filePath(QStringLiteral("video/walkthrough.mov"));
    EXPECT_EQ(stopped.result(), std::optional<QString>(movie));

    const auto facts = probeMovie(movie);
    EXPECT_EQ(facts.videoTracks, 1);
    EXPECT_EQ(facts.videoCodec, AV_CODEC_ID_H264);
    EXPECT_GT(facts.durationSeconds, 1.0);
    EXPECT_TRUE(QFileInfo::exists(session.filePath(QStringLiteral("video/screenshots/frame-001.jpg"))));
    ASSERT_TRUE(first.result() && second.result());
    EXPECT_EQ(QDir(session.filePath(QStringLiteral("clicks"))).entryList(QDir::Files),
        (QStringList { "click-001.png", "click-002.png" }));
    EXPECT_EQ(QImage(second.result()->path).size(), QSize(1280, 1024));
}

} // namespace
