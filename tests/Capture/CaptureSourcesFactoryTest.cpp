#include "Capture/CaptureSourcesFactory.h"
#include "Core/TandrelError.h"
#include "Platform/SpeechTranscriber.h"
#include "Platform/WebPageSnapshotSource.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CaptureSourcesFactoryTest, NullSourcesRefuseWithTheirReason)
{
    CaptureSources sources = CaptureSourcesFactory::makeNullCaptureSources(QStringLiteral("no display"));

    auto started
        = sources.screen->start(QStringLiteral("/tmp"), ScreenCaptureSource::MicrophoneAudio::excluded, 0);
    try {
        started.result();
        FAIL() << "a null screen source must not start";
    } catch (const DomainError &error) {
        EXPECT_EQ(error.domain(), QStringLiteral("Tandrel.ScreenRecorder"));
        EXPECT_TRUE(error.description().contains(QStringLiteral("no display")));
    }
    EXPECT_FALSE(sources.input->start());
    EXPECT_EQ(sources.focus->snapshot(), FocusSnapshot {});
    EXPECT_EQ(sources.microphone->authorizationStatus(), MicrophoneAuthorization::denied);
    EXPECT_THROW(sources.microphone->start(QStringLiteral("/tmp"), QStringLiteral("voice"), std::nullopt),
        DomainError);
    EXPECT_EQ(sources.countdown->run(3).result(), RecordingCountdownResult::completed);
    EXPECT_EQ(sources.browserCompanion->drainPendingEvidence(QStringLiteral("s"), {}, 0.025).result(),
        BrowserEvidenceDrainOutcome::noCompanion());
    EXPECT_FALSE(sources.clickScreenshots->captureClick(QStringLiteral("/tmp"), 1, {}).result().has_value());
}

TEST(CaptureSourcesFactoryTest, EnvironmentForcesNullBackend)
{
    qputenv("TANDREL_CAPTURE_BACKEND", "null");
    CaptureSources sources = CaptureSourcesFactory::makeCaptureSources();
    qunsetenv("TANDREL_CAPTURE_BACKEND");
    ASSERT_TRUE(sources.screen && sources.input && sources.focus && sources.microphone && sources.activeApp
        && sources.clickScreenshots && sources.clickRing && sources.countdown && sources.browserCompanion
        && sources.webPrivacyMask && sources.reviewBriefs);
    EXPECT_FALSE(sources.input->start());
}

TEST(CaptureSourcesFactoryTest, CompanionlessServicesStillWriteTheBrowserMode)
{
    QTemporaryDir dir;
    auto companion = CaptureSourcesFactory::makeNullCaptureSources(QStringLiteral("test")).browserCompanion;
    companion->writeBrowserMode(dir.path(), BrowserMode::uxUI);
    QFile mode(dir.path() + QStringLiteral("/browser/mode.txt"));
    ASSERT_TRUE(mode.open(QIODevice::ReadOnly));
    EXPECT_EQ(mode.readAll(), QByteArray("ux-ui"));
}

TEST(CaptureSourcesFactoryTest, TroubledTranscriptionStatuses)
{
    const std::pair<const char *, bool> cases[] = { { "Transcription incomplete", true },
        { "output TRUNCATED", true }, { "Speech model unavailable", true }, { "not authorized", true },
        { "Transcribed on device", false }, { "", false }, { "No text recognized", true } };
    for (const auto &[status, trouble] : cases)
        EXPECT_EQ(MicrophoneInput::statusIndicatesTrouble(QString::fromUtf8(status)), trouble) << status;
}
