#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/DesktopInputSources.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TempLibrary.h"

#include "Platform/FfmpegScreenRecorder.h"
#include "Platform/X11ScreenMediaSources.h"
#include "UI/Capture/CaptureOverlays.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace tandrel::test;

// An SOP capture on the virtual desktop with the real screen recorder, click
// screenshots, click ring and input: clicks made with xdotool leave numbered
// screenshots, and the stop leaves a playable movie with its stills.
TEST(ScreenMediaCaptureX11Test, AnSopCaptureLeavesMovieStillsAndClickScreenshots)
{
    TempLibrary library;
    CaptureFakes fakes;
    CaptureSources sources = withDesktopInput(fakes);
    sources.screen.reset();
    sources.clickScreenshots.reset();
    X11ScreenMediaSources::addTo(sources);
    CaptureOverlays::install(sources);
    ASSERT_NE(dynamic_cast<FfmpegScreenRecorder *>(sources.screen.get()), nullptr);
    CaptureCoordinator coordinator(
        std::move(sources), std::unique_ptr<SessionDocumentBuilders>(new FakeSessionDocumentBuilders));

    coordinator.startCaptureGeneric(SessionKind::sop, std::nullopt);
    ASSERT_TRUE(
        waitUntil([&] { return coordinator.isRecording() && coordinator.isScreenRecording(); }, 60000));
    const Session session = *coordinator.currentSession();

    ASSERT_TRUE(waitUntil(
        [&] {
            QProcess::execute(QStringLiteral("xdotool"), { "mousemove", "200", "150", "click", "1" });
            return waitUntil(
                [&] { return QFile::exists(session.filePath(QStringLiteral("clicks/click-001.png"))); },
                1000);
        },
        30000));
    QProcess::execute(QStringLiteral("xdotool"), { "mousemove", "900", "700", "click", "1" });
    ASSERT_TRUE(stillTrueAfter(1500, [&] { return coordinator.isRecording(); }))
        << "the capture stopped by itself";

    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000));

    // The movie plays: libavformat finds one H.264 track of the screen's size.
    AVFormatContext *movie = nullptr;
    ASSERT_EQ(avformat_open_input(&movie,
                  QFile::encodeName(session.filePath(QStringLiteral("video/walkthrough.mov"))).constData(),
                  nullptr, nullptr),
        0);
    ASSERT_GE(avformat_find_stream_info(movie, nullptr), 0);
    ASSERT_EQ(movie->nb_streams, 1u);
    EXPECT_EQ(movie->streams[0]->codecpar->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(movie->streams[0]->codecpar->width, 1280);
    EXPECT_EQ(movie->streams[0]->codecpar->height, 1024);
    avformat_close_input(&movie);
    EXPECT_TRUE(QFile::exists(session.filePath(QStringLiteral("video/screenshots/frame-001.jpg"))));

    const QStringList clicks
        = QDir(session.filePath(QStringLiteral("clicks"))).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(clicks.size(), 2);
    EXPECT_EQ(clicks.front(), QStringLiteral("click-001.png"));
    EXPECT_EQ(QImage(session.filePath(QStringLiteral("clicks/click-001.png"))).size(), QSize(1280, 1024));

    // Each screenshot is tied to its click in the log.
    QFile log(session.eventsPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    int annotated = 0;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value("kind").toString() == QStringLiteral("annotation")
            && event.value("meta")
                   .toObject()
                   .value("clickScreenshot")
                   .toString()
                   .startsWith(QStringLiteral("clicks/click-")))
            ++annotated;
    }
    EXPECT_EQ(annotated, clicks.size());
}
