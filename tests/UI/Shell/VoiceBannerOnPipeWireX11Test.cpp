#include "Permissions/PermissionsModel.h"
#include "Platform/MediaModuleLoader.h"
#include "Support/Capture/WindowWaits.h"
#include "Support/LaunchedShell.h"
#include "Support/PipeWireServer.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Shell/VoicePermissionsBanner.h"

#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// The voice banner on Debian's PipeWire, as on PulseAudio: it follows a
// microphone that comes and goes in pipewire-pulse, and says when the sound
// server went and that one that came back needs a new start of Tandrel.
namespace {

using namespace tandrel::test;

const char *const kNoMicrophone = "Voice notes need Microphone permission";
const char *const kNoServer = "Voice notes need a sound server; none is running.";
const char *const kStartAgain = "Voice notes need Tandrel started again";

class VoiceBannerOnPipeWireX11Test : public ::testing::TestWithParam<PipeWireServer::Microphone>
{
protected:
    static void SetUpTestSuite() { qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1"); }

    void SetUp() override
    {
        for (const char *program : { "pipewire", "wireplumber", "pipewire-pulse" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                FAIL() << program << " is not installed (scripts/install-deps.sh installs it)";
        }
        // Before Qt first asks for a sound server.
        ASSERT_TRUE(audio.start(GetParam())) << audio.error().toStdString();
        app = std::make_unique<LaunchedShell>();
        ASSERT_TRUE(app->launch(1100, 760));
        app->window->activateWindow();
        ASSERT_TRUE(tandrel::test::waitUntilActive(app->window, 10000));
        ASSERT_TRUE(app->window->permissions()->speech()) << "no speech model installed";
        ASSERT_NE(MediaModuleLoader::module(), nullptr) << MediaModuleLoader::unavailableReason().toStdString();
        app->shell.mediaLibrariesLoaded();
    }
    void TearDown() override
    {
        app.reset();
        audio.stop();
    }

    bool bannerShown() { return app->window->voiceBanner()->isVisible(); }
    bool bannerSays(const char *headline)
    {
        return bannerShown() && app->window->voiceBanner()->headline() == QLatin1String(headline);
    }
    std::string headline() { return app->window->voiceBanner()->headline().toStdString(); }

    PipeWireServer audio;
    TempSettings settings;
    TempLibrary library;
    std::unique_ptr<LaunchedShell> app;
};

TEST_P(VoiceBannerOnPipeWireX11Test, TheVoiceBannerFollowsMicrophoneAndServer)
{
    PermissionsModel *permissions = app->window->permissions();
    if (GetParam() == PipeWireServer::Microphone::absent) {
        ASSERT_TRUE(waitUntil([&] { return permissions->microphoneChecked() && bannerSays(kNoMicrophone); }, 30000))
            << headline();
        QString module;
        ASSERT_TRUE(audio.pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                    QStringLiteral("master=test_sink.monitor"), QStringLiteral("source_name=test_mic") },
            &module));
        ASSERT_TRUE(audio.pactl({ QStringLiteral("set-default-source"), QStringLiteral("test_mic") }));
        EXPECT_TRUE(waitUntil([&] { return !bannerShown(); }, 30000)) << "the banner stayed: " << headline();
        EXPECT_TRUE(permissions->microphone());
        ASSERT_TRUE(audio.pactl({ QStringLiteral("unload-module"), module.trimmed() }));
        EXPECT_TRUE(waitUntil([&] { return bannerSays(kNoMicrophone); }, 30000))
            << "no banner after the microphone went: " << headline();
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return permissions->microphoneChecked() && permissions->microphone(); }, 30000))
        << "the microphone was not found at start";
    EXPECT_FALSE(bannerShown());
    ASSERT_TRUE(audio.crash());
    EXPECT_TRUE(waitUntil([&] { return bannerSays(kNoServer); }, 30000)) << headline();
    EXPECT_FALSE(permissions->microphone());
    ASSERT_TRUE(audio.startAgain()) << audio.error().toStdString();
    EXPECT_TRUE(waitUntil([&] { return bannerSays(kStartAgain); }, 30000)) << headline();
}

INSTANTIATE_TEST_SUITE_P(AtStart, VoiceBannerOnPipeWireX11Test,
    ::testing::Values(PipeWireServer::Microphone::absent, PipeWireServer::Microphone::present),
    [](const ::testing::TestParamInfo<PipeWireServer::Microphone> &info) {
        return std::string(info.param == PipeWireServer::Microphone::absent ? "NoMicrophone" : "Microphone");
    });

} // namespace
