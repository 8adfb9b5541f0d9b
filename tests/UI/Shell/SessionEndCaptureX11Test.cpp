#include "Library/SessionMeta.h"
#include "Model/PendingSaveCoordinator.h"
#include "Platform/FfmpegScreenRecorder.h"
#include "Platform/TerminationSignals.h"
#include "Platform/X11ScreenMediaSources.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/DesktopInputSources.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TempLibrary.h"
#include "UI/Capture/CaptureOverlays.h"
#include "UI/Shell/SessionEnd.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

using namespace tandrel::test;

// SIGTERM during a capture with the real screen recorder: the capture is stopped and
// finalized before the end, its meta.json reads back and ffprobe plays its movie.
TEST(SessionEndCaptureX11Test, ASignalDuringARealCaptureLeavesAPlayableMovie)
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

    PendingSaveCoordinator saves;
    TerminationSignals terminationSignals;
    bool settled = false;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &terminationSignals, [&] {
        SessionEnd::settle(saves, coordinator, QDeadlineTimer(60000));
        settled = true;
    });

    coordinator.startCaptureGeneric(SessionKind::sop, std::nullopt);
    ASSERT_TRUE(
        waitUntil([&] { return coordinator.isRecording() && coordinator.isScreenRecording(); }, 60000));
    const Session session = *coordinator.currentSession();
    ASSERT_TRUE(stillTrueAfter(1500, [&] { return coordinator.isRecording(); }))
        << "the capture stopped by itself";

    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return settled; }, 90000));
    EXPECT_FALSE(coordinator.isRecording());
    EXPECT_FALSE(coordinator.isStopping());

    QFile metaFile(session.metaPath());
    ASSERT_TRUE(metaFile.open(QIODevice::ReadOnly));
    const auto meta = SessionMeta::fromJson(QJsonDocument::fromJson(metaFile.readAll()).object());
    ASSERT_TRUE(meta.has_value());
    EXPECT_TRUE(meta->stoppedAt.has_value());

    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_name"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
            session.filePath(QStringLiteral("video/walkthrough.mov")) });
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("h264"));
}
