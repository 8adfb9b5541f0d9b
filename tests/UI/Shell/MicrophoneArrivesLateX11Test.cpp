#include "Permissions/PermissionsModel.h"
#include "Platform/MediaModuleLoader.h"
#include "Support/LaunchedShell.h"
#include "Support/PulseAudioServer.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Shell/VoicePermissionsBanner.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// The voice banner says a microphone is missing. It follows the sound server:
// a microphone that appears after start lifts it, as a restart would show, and
// one taken away brings it back. A private PulseAudio starts with a sink and no
// input; the test adds and removes a source while the window is up.
namespace {

using namespace tandrel::test;

class MicrophoneArrivesLateX11Test : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1"); }

    // With or without a microphone at start.
    virtual PulseAudioServer::Microphone atStart() const { return PulseAudioServer::Microphone::absent; }

    void SetUp() override
    {
        // Before Qt first asks for a sound server.
        ASSERT_TRUE(audio.start(atStart())) << audio.error().toStdString();
        app = std::make_unique<LaunchedShell>();
        ASSERT_TRUE(app->launch(1100, 760));
        // Activation reads the permissions again: settled before the test, so
        // only the sound server's news can lift the banner.
        app->window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->window, 10000));
    }
    void TearDown() override
    {
        app.reset();
        audio.stop();
    }

    // pactl against the private server; its output.
    QString pactl(const QStringList &arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(audio.environment());
        tool.start(QStringLiteral("pactl"), arguments);
        EXPECT_TRUE(tool.waitForStarted(10000));
        if (tool.state() != QProcess::NotRunning) {
            EXPECT_TRUE(tool.waitForFinished(30000));
        }
        EXPECT_EQ(tool.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString();
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    bool bannerShown() { return app->window->voiceBanner()->isVisible(); }

    // As the application does once its first frame is up; false when the
    // banner cannot be about the microphone here.
    bool mediaLoaded()
    {
        // The banner is about the microphone only when the speech model is there.
        EXPECT_TRUE(app->window->permissions()->speech()) << "no speech model installed";
        EXPECT_NE(MediaModuleLoader::module(), nullptr)
            << MediaModuleLoader::unavailableReason().toStdString();
        if (!app->window->permissions()->speech() || !MediaModuleLoader::module())
            return false;
        app->shell.mediaLibrariesLoaded();
        return true;
    }

    PulseAudioServer audio;
    TempSettings settings;
    TempLibrary library;
    std::unique_ptr<LaunchedShell> app;
};

TEST_F(MicrophoneArrivesLateX11Test, TheVoiceBannerFollowsTheMicrophone)
{
    PermissionsModel *permissions = app->window->permissions();
    ASSERT_TRUE(mediaLoaded());
    ASSERT_TRUE(waitUntil([&] { return permissions->microphoneChecked() && bannerShown(); }, 30000))
        << "no banner with no microphone";

    const QString module = pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
        QStringLiteral("master=test_sink.monitor"), QStringLiteral("source_name=test_mic") });
    pactl({ QStringLiteral("set-default-source"), QStringLiteral("test_mic") });
    EXPECT_TRUE(waitUntil([&] { return !bannerShown(); }, 30000))
        << "the banner stayed after the microphone came";
    EXPECT_TRUE(permissions->microphone());

    // Taken away again: the banner comes back.
    pactl({ QStringLiteral("unload-module"), module });
    EXPECT_TRUE(waitUntil([&] { return bannerShown(); }, 30000)) << "no banner after the microphone went";
}

class MicrophoneThenNoServerX11Test : public MicrophoneArrivesLateX11Test
{
protected:
    PulseAudioServer::Microphone atStart() const override { return PulseAudioServer::Microphone::present; }
};

// The sound server goes away (it crashed, or was restarted): Qt's list still
// names the microphone, but Qt never connects again, so nothing can be
// recorded from it. The banner says so as it would for a missing microphone.
TEST_F(MicrophoneThenNoServerX11Test, TheVoiceBannerComesWhenTheSoundServerGoes)
{
    PermissionsModel *permissions = app->window->permissions();
    ASSERT_TRUE(mediaLoaded());
    ASSERT_TRUE(
        waitUntil([&] { return permissions->microphoneChecked() && permissions->microphone(); }, 30000))
        << "the microphone was not found at start";
    EXPECT_FALSE(bannerShown());

    audio.stop();
    EXPECT_TRUE(waitUntil([&] { return bannerShown(); }, 30000)) << "no banner after the sound server went";
    EXPECT_FALSE(permissions->microphone());
}

} // namespace
