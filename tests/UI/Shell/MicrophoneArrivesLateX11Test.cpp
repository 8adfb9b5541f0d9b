#include "Capture/CaptureCoordinator.h"
#include "Permissions/PermissionsModel.h"
#include "Platform/MicrophoneMissing.h"
#include "Platform/FfmpegScreenRecorder.h"
#include "Platform/MediaModuleLoader.h"
#include "Support/AccessibleEventListener.h"
#include "Support/Capture/WindowWaits.h"
#include "Support/LaunchedShell.h"
#include "Support/PulseAudioServer.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Platform/QtVoiceRecorder.h"
#include "UI/Access/Announcer.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/RecordingCountdownOverlay.h"
#include "UI/Shell/OnboardingView.h"
#include "UI/Shell/PermissionRow.h"
#include "UI/Shell/RecordingCountdownOverlay.h"
#include "UI/Shell/VoicePermissionsBanner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cmath>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <ostream>
#include <sys/socket.h>
#include <unistd.h>

// The voice banner says a microphone is missing. It follows the sound server:
// a microphone that appears after start lifts it, as a restart would show, and
// one taken away brings it back. A private PulseAudio starts with a sink and no
// input; the test adds and removes a source while the window is up.
namespace {

using namespace tandrel::test;

const char *const kNoMicrophone = "Voice notes need Microphone permission";
const char *const kNoServer = "Voice notes need a sound server; none is running.";
const char *const kStartAgain = "Voice notes need Tandrel started again";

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
        ASSERT_TRUE(tandrel::test::waitUntilActive(app->window, 10000));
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
    // Why the banner says the microphone is missing, without its opening words.
    QString bannerReason()
    {
        return app->window->voiceBanner()->caption().remove(QStringLiteral("Core recording works now. "));
    }
    // What the Permissions sheet's Microphone row says to do, read as the sheet shows it.
    QString microphoneRowRemedy()
    {
        OnboardingView sheet(app->window->permissions(), OnboardingView::Mode::settings, [] { return false; });
        sheet.show();
        PermissionRow *row = sheet.row(3);
        return row->remedyLabel()->isVisible() ? row->remedyLabel()->text() : QStringLiteral("(no remedy shown)");
    }
    bool bannerSays(const char *headline)
    {
        return bannerShown() && app->window->voiceBanner()->headline() == QLatin1String(headline);
    }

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
    // A server runs: the microphone is what is missing, on the banner and in the sheet alike.
    EXPECT_EQ(app->window->voiceBanner()->headline().toStdString(), kNoMicrophone);
    EXPECT_TRUE(bannerReason().startsWith(QStringLiteral("The sound server offers no microphone")))
        << bannerReason().toStdString();
    EXPECT_EQ(microphoneRowRemedy().toStdString(), bannerReason().toStdString());

    const QString module = pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
        QStringLiteral("master=test_sink.monitor"), QStringLiteral("source_name=test_mic") });
    pactl({ QStringLiteral("set-default-source"), QStringLiteral("test_mic") });
    EXPECT_TRUE(waitUntil([&] { return !bannerShown(); }, 30000))
        << "the banner stayed after the microphone came";
    EXPECT_TRUE(permissions->microphone());

    // Taken away again: the banner comes back.
    pactl({ QStringLiteral("unload-module"), module });
    EXPECT_TRUE(waitUntil([&] { return bannerSays(kNoMicrophone); }, 30000))
        << "no banner after the microphone went";
}

class MicrophoneThenNoServerX11Test : public MicrophoneArrivesLateX11Test
{
protected:
    PulseAudioServer::Microphone atStart() const override { return PulseAudioServer::Microphone::present; }
};

// The sound server goes away (it crashed, or was restarted): Qt's list still
// names the microphone, but Qt never connects again, so nothing can be
// recorded from it. The banner says the server is what is missing, and once
// one runs again, that only a new start of Tandrel reaches it.
TEST_F(MicrophoneThenNoServerX11Test, TheVoiceBannerSaysTheSoundServerWentAndCameBack)
{
    PermissionsModel *permissions = app->window->permissions();
    ASSERT_TRUE(mediaLoaded());
    ASSERT_TRUE(
        waitUntil([&] { return permissions->microphoneChecked() && permissions->microphone(); }, 30000))
        << "the microphone was not found at start";
    EXPECT_FALSE(bannerShown());

    ASSERT_TRUE(audio.crash());
    EXPECT_TRUE(waitUntil([&] { return bannerSays(kNoServer); }, 30000))
        << "no word of the sound server after it went: "
        << app->window->voiceBanner()->headline().toStdString();
    EXPECT_FALSE(permissions->microphone());

    ASSERT_TRUE(audio.startAgain()) << audio.error().toStdString();
    EXPECT_TRUE(waitUntil([&] { return bannerSays(kStartAgain); }, 30000))
        << "the banner did not follow the server coming back: "
        << app->window->voiceBanner()->headline().toStdString();
    EXPECT_FALSE(permissions->microphone());
}

// Wherever the sound client looks for its server (PULSE_SERVER: a socket, a
// list whose first place is empty, a network address), the banner follows the
// server going and coming back.
struct ServerAddress
{
    const char *name;
    // PULSE_SERVER from the server's own socket ("unix:...") and its TCP port.
    std::function<QString(const QString &unixSocket, quint16 port)> address;
    // The value is PULSE_RUNTIME_PATH (the server's folder), PULSE_SERVER unset.
    bool runtimeFolder = false;
};

void PrintTo(const ServerAddress &address, std::ostream *out)
{
    *out << address.name;
}

class SoundServerAddressX11Test : public MicrophoneArrivesLateX11Test,
                                  public ::testing::WithParamInterface<ServerAddress>
{
protected:
    void SetUp() override
    {
        port = freeLoopbackPort();
        ASSERT_NE(port, 0);
        audio.listenOnTcp(port);
        ASSERT_TRUE(audio.start(PulseAudioServer::Microphone::present)) << audio.error().toStdString();
        // Before Qt first looks for its server.
        const QString value
            = GetParam().address(audio.environment().value(QStringLiteral("PULSE_SERVER")), port);
        if (GetParam().runtimeFolder) {
            qunsetenv("PULSE_SERVER");
            qputenv("PULSE_RUNTIME_PATH", value.toUtf8());
        } else {
            qputenv("PULSE_SERVER", value.toUtf8());
        }
        app = std::make_unique<LaunchedShell>();
        ASSERT_TRUE(app->launch(1100, 760));
        app->window->activateWindow();
        ASSERT_TRUE(tandrel::test::waitUntilActive(app->window, 10000));
    }

    static quint16 freeLoopbackPort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        quint16 found = 0;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            found = ntohs(address.sin_port);
        ::close(fd);
        return found;
    }

    void TearDown() override
    {
        MicrophoneArrivesLateX11Test::TearDown();
        qunsetenv("PULSE_RUNTIME_PATH");
    }

    quint16 port = 0;
};

TEST_P(SoundServerAddressX11Test, TheVoiceBannerFollowsTheServerGoingAndComingBack)
{
    PermissionsModel *permissions = app->window->permissions();
    ASSERT_TRUE(mediaLoaded());
    ASSERT_TRUE(
        waitUntil([&] { return permissions->microphoneChecked() && permissions->microphone(); }, 30000))
        << "the microphone was not found at start";
    ASSERT_TRUE(audio.crash());
    EXPECT_TRUE(waitUntil([&] { return bannerSays(kNoServer); }, 30000))
        << app->window->voiceBanner()->headline().toStdString();
    ASSERT_TRUE(audio.startAgain()) << audio.error().toStdString();
    EXPECT_TRUE(waitUntil([&] { return bannerSays(kStartAgain); }, 30000))
        << "the banner did not follow the server coming back: "
        << app->window->voiceBanner()->headline().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Addresses, SoundServerAddressX11Test,
    ::testing::Values(ServerAddress { "list",
                          [](const QString &unixSocket, quint16) {
                              return QStringLiteral("unix:/nonexistent-tandrel-sound/native ") + unixSocket;
                          } },
        ServerAddress { "tcp",
            [](const QString &, quint16 port) { return QStringLiteral("tcp:127.0.0.1:%1").arg(port); } },
        ServerAddress { "tcpThenSocket",
            [](const QString &unixSocket, quint16) {
                return QStringLiteral("tcp:127.0.0.1:1 ") + unixSocket;
            } },
        ServerAddress { "runtimeFolder",
            [](const QString &unixSocket, quint16) {
                return QFileInfo(unixSocket.mid(QStringLiteral("unix:").size())).absolutePath();
            },
            true }),
    [](const ::testing::TestParamInfo<ServerAddress> &info) { return std::string(info.param.name); });

class NoSoundServerAtStartX11Test : public MicrophoneArrivesLateX11Test
{
protected:
    PulseAudioServer::Microphone atStart() const override { return PulseAudioServer::Microphone::present; }
    // The server is gone before Qt first looks for one.
    void SetUp() override
    {
        ASSERT_TRUE(audio.start(atStart())) << audio.error().toStdString();
        ASSERT_TRUE(audio.crash());
        app = std::make_unique<LaunchedShell>();
        ASSERT_TRUE(app->launch(1100, 760));
        app->window->activateWindow();
        ASSERT_TRUE(tandrel::test::waitUntilActive(app->window, 10000));
    }
};

// No sound server when Tandrel starts: the banner says so, not that a
// permission is missing; one that starts later is named as needing a new
// start of Tandrel, since Qt looked for its server once, before it came.
TEST_F(NoSoundServerAtStartX11Test, TheVoiceBannerSaysNoneRunsThenThatOneCameLate)
{
    PermissionsModel *permissions = app->window->permissions();
    ASSERT_TRUE(mediaLoaded());
    EXPECT_TRUE(waitUntil([&] { return permissions->microphoneChecked() && bannerSays(kNoServer); }, 30000))
        << app->window->voiceBanner()->headline().toStdString();
    EXPECT_TRUE(bannerReason().startsWith(QStringLiteral("No sound server is running"))) << bannerReason().toStdString();
    EXPECT_EQ(microphoneRowRemedy().toStdString(), bannerReason().toStdString());
    QtVoiceRecorder recorder(nullptr);
    EXPECT_EQ(recorder.soundServerNow(), SoundServerState::none);

    ASSERT_TRUE(audio.startAgain()) << audio.error().toStdString();
    // Read afresh, as a press of Record reads it: the server that came is
    // found at once, whether or not the watch has heard of it yet.
    EXPECT_EQ(recorder.soundServerNow(), SoundServerState::startedAfterTandrel);
    EXPECT_EQ(recorder.authorizationStatus(), MicrophoneAuthorization::denied);
    EXPECT_TRUE(waitUntil([&] { return bannerSays(kStartAgain); }, 30000))
        << app->window->voiceBanner()->headline().toStdString();
    EXPECT_FALSE(permissions->microphone());
    EXPECT_TRUE(bannerReason().startsWith(QStringLiteral("The sound server running now started after Tandrel")))
        << bannerReason().toStdString();
    EXPECT_EQ(microphoneRowRemedy().toStdString(), bannerReason().toStdString());
}

// Record + Narration with the application's own microphone (Qt's, through
// the media library) on a private PulseAudio, on a real display.
class NarrationAfterTheCountdownX11Test : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1"); }

    void SetUp() override
    {
        ASSERT_TRUE(audio.start(PulseAudioServer::Microphone::present)) << audio.error().toStdString();
        TandrelShell::Options options;
        options.startBrowserCompanion = false;
        options.makeCaptureSources = [this] {
            CaptureSources sources = fakes.sources();
            sources.microphone = std::make_unique<QtVoiceRecorder>(nullptr);
            if (filmsTheScreen())
                sources.screen = std::make_unique<FfmpegScreenRecorder>();
            return sources;
        };
        shell = std::make_unique<TandrelShell>(options);
        shell->launch();
        ASSERT_TRUE(waitUntil([&] { return shell->mainWindow()->isVisible(); }, 30000));
        ASSERT_NE(MediaModuleLoader::module(), nullptr) << MediaModuleLoader::unavailableReason().toStdString();
        shell->mediaLibrariesLoaded();
    }
    void TearDown() override
    {
        if (shell && shell->coordinator()->isRecording()) {
            shell->coordinator()->stop();
            EXPECT_TRUE(waitUntil([&] { return !shell->coordinator()->isRecording(); }, 30000));
        }
        shell.reset();
        audio.stop();
    }

    // The screen filmed for real, with the microphone in the movie, instead of a stand-in.
    virtual bool filmsTheScreen() const { return false; }

    // Chosen from the tray menu, as a person would, its countdown skipped with Space.
    void pressRecordWithNarration()
    {
        QAction *action = shell->trayMenu()->actionTitled(QStringLiteral("Record + Narration"));
        ASSERT_NE(action, nullptr);
        action->trigger();
    }
    // Why the voice banner says the microphone is missing, without its opening words.
    QString bannerReason()
    {
        return shell->mainWindow()->voiceBanner()->caption().remove(QStringLiteral("Core recording works now. "));
    }
    // The Permissions sheet as the toolbar opens it: its Microphone row's
    // button and remedy, and what pressing the button shows. `picture` names
    // the screenshot kept beside the test's log.
    struct MicrophoneRow
    {
        QString button;
        QString remedy;
        QString help;
    };
    MicrophoneRow readMicrophoneRow(const QString &picture)
    {
        MicrophoneRow read;
        OnboardingView sheet(
            shell->mainWindow()->permissions(), OnboardingView::Mode::settings, [] { return false; });
        sheet.resize(sheet.sizeHint());
        sheet.show();
        if (!tandrel::test::waitUntilExposed(&sheet, 10000))
            return read;
        PermissionRow *row = sheet.row(3);
        read.button = row->button()->isVisible() ? row->button()->text() : QStringLiteral("(no button)");
        read.remedy = row->remedyLabel()->isVisible() ? row->remedyLabel()->text() : QStringLiteral("(no remedy)");
        if (const QString folder = qEnvironmentVariable("TANDREL_TEST_PICTURES"); !folder.isEmpty())
            sheet.grab().save(folder + QLatin1Char('/') + picture + QStringLiteral(".png"));
        if (row->button()->isVisible()) {
            QTest::mouseClick(row->button(), Qt::LeftButton);
            QMessageBox *help = nullptr;
            EXPECT_TRUE(waitUntil(
                [&] {
                    for (QWidget *window : QApplication::topLevelWidgets()) {
                        auto *box = qobject_cast<QMessageBox *>(window);
                        if (box && box->isVisible() && box->windowTitle() == QStringLiteral("Microphone"))
                            help = box;
                    }
                    return help != nullptr;
                },
                10000))
                << "pressing the row's button showed no help";
            if (help) {
                read.help = help->text();
                help->close();
            }
        }
        return read;
    }

    PulseAudioServer audio;
    TempSettings settings;
    TempLibrary library;
    CaptureFakes fakes;
    std::unique_ptr<TandrelShell> shell;
};

// The press finds a microphone; the sound server goes during the countdown:
// the capture goes on, and an alert over what is recorded says the narration
// did not start and why, in the banner's words. With no server at the press,
// and with one back that Tandrel cannot reach, Record + Narration starts
// nothing and says why; the Permissions sheet offers no "Allow…" then, but
// how to fix it, in the same words.
TEST_F(NarrationAfterTheCountdownX11Test, TheNarrationThatCouldNotStartIsShownWhereThePersonLooks)
{
    CaptureCoordinator *coordinator = shell->coordinator();
    ASSERT_TRUE(waitUntil([] { return QtVoiceRecorder::hasMicrophone(); }, 30000)) << "no microphone at start";

    pressRecordWithNarration();
    ASSERT_TRUE(waitUntil([&] { return shell->countdown()->isShowing(); }, 10000));
    ASSERT_TRUE(audio.crash());
    QTest::keyClick(shell->mainWindow(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return shell->narrationFailureAlert() != nullptr; }, 30000))
        << "only the status line said: " << coordinator->lastEventDescription().toStdString();
    QMessageBox *alert = shell->narrationFailureAlert();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Narration Could Not Start"));
    EXPECT_EQ(alert->text(), QStringLiteral("The recording goes on without narration."));
    EXPECT_EQ(alert->informativeText(), MicrophoneMissing::reason(SoundServerState::none));
    EXPECT_TRUE(alert->informativeText().startsWith(QStringLiteral("No sound server is running")));
    EXPECT_TRUE(coordinator->isRecording());
    EXPECT_EQ(shell->startFailureAlert(), nullptr);
    alert->button(QMessageBox::Ok)->click();
    coordinator->stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording() && !coordinator->isStopping(); }, 30000));

    // No server at the press: nothing starts, and the sheet says how to fix it, not "Allow…".
    ASSERT_TRUE(waitUntil([&] { return bannerReason() == MicrophoneMissing::reason(SoundServerState::none); }, 30000))
        << bannerReason().toStdString();
    pressRecordWithNarration();
    ASSERT_TRUE(waitUntil([&] { return shell->startFailureAlert() != nullptr; }, 10000));
    EXPECT_EQ(shell->startFailureAlert()->informativeText(),
        QStringLiteral("Record + Narration needs a microphone. ") + MicrophoneMissing::reason(SoundServerState::none));
    shell->startFailureAlert()->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(coordinator->isCountingDown());
    MicrophoneRow row = readMicrophoneRow(QStringLiteral("microphone-no-server"));
    EXPECT_EQ(row.button.toStdString(), "How to Fix…");
    EXPECT_EQ(row.remedy.toStdString(), bannerReason().toStdString());
    EXPECT_EQ(row.help.toStdString(), bannerReason().toStdString());

    // A server back that Tandrel cannot reach: the same, in its own words.
    ASSERT_TRUE(audio.startAgain()) << audio.error().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return bannerReason() == MicrophoneMissing::reason(SoundServerState::startedAfterTandrel); }, 30000))
        << bannerReason().toStdString();
    pressRecordWithNarration();
    ASSERT_TRUE(waitUntil([&] { return shell->startFailureAlert() != nullptr; }, 10000));
    EXPECT_EQ(shell->startFailureAlert()->informativeText(),
        QStringLiteral("Record + Narration needs a microphone. ")
            + MicrophoneMissing::reason(SoundServerState::startedAfterTandrel));
    shell->startFailureAlert()->button(QMessageBox::Ok)->click();
    row = readMicrophoneRow(QStringLiteral("microphone-server-came-late"));
    EXPECT_EQ(row.button.toStdString(), "How to Fix…");
    EXPECT_EQ(row.remedy.toStdString(), bannerReason().toStdString());
    EXPECT_EQ(row.help.toStdString(), bannerReason().toStdString());
}

// A narration that ends by itself during the capture, by each way the
// microphone can go: told where the person looks and spoken, the capture
// goes on, the note is written as its event with its true end beside a line
// saying when the microphone ended, and the note's file holds no sound after
// that. Removing the source while the server runs is the quiet way: the
// server would move the stream to the speakers' monitor and record on.
struct MicrophoneFault
{
    const char *name;
    // Ends the microphone of a running server, or the server itself.
    std::function<bool(PulseAudioServer &)> apply;
};

// Named in the test's listing by its name, not its bytes.
void PrintTo(const MicrophoneFault &fault, std::ostream *out)
{
    *out << fault.name;
}

bool unloadMicrophone(PulseAudioServer &audio)
{
    QProcess tool;
    tool.setProcessEnvironment(audio.environment());
    tool.start(QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules") });
    if (!tool.waitForFinished(30000))
        return false;
    QString module;
    for (const QString &line : QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("module-remap-source")))
            module = line.section(QLatin1Char('\t'), 0, 0);
    if (module.isEmpty())
        return false;
    tool.start(QStringLiteral("pactl"), { QStringLiteral("unload-module"), module });
    return tool.waitForFinished(30000) && tool.exitCode() == 0;
}

// The narration's own stream (Qt names it after the process) moved to `source`, as pavucontrol would.
bool moveNarrationTo(PulseAudioServer &audio, const QString &source)
{
    const PulseAudioServer::RecordingStream stream
        = audio.recordingStream(QStringLiteral("QtmPulseStream-%1-").arg(QCoreApplication::applicationPid()));
    return stream.count == 1 && stream.source == QStringLiteral("test_mic")
        && audio.pactl({ QStringLiteral("move-source-output"), QString::number(stream.index), source });
}

// Whether the stop line's `soundCut` names `track`, cut at `atSeconds` (a line's own ts) to the millisecond.
::testing::AssertionResult cutFrom(const QString &soundCut, const QString &track, double atSeconds)
{
    const QString prefix = track + QStringLiteral(" from ");
    const QDateTime from = QDateTime::fromString(soundCut.mid(prefix.size()), Qt::ISODateWithMs);
    if (!soundCut.startsWith(prefix) || !from.isValid()
        || std::abs(from.toMSecsSinceEpoch() - atSeconds * 1000) > 1)
        return ::testing::AssertionFailure() << "soundCut: \"" << soundCut.toStdString() << "\"";
    return ::testing::AssertionSuccess();
}

const MicrophoneFault kMicrophoneFaults[] = {
    { "SoundServerKilled", [](PulseAudioServer &audio) { return audio.crash(); } },
    { "MicrophoneSourceUnloaded", unloadMicrophone },
    { "MicrophoneSourceUnloadedAndLoadedAgain",
        [](PulseAudioServer &audio) {
            // Back under its name at once: Qt's list of inputs looks as before.
            return unloadMicrophone(audio)
                && audio.pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                    QStringLiteral("master=test_sink.monitor"), QStringLiteral("source_name=test_mic") });
        } },
    { "StreamMovedToTheSpeakersMonitor",
        [](PulseAudioServer &audio) { return moveNarrationTo(audio, QStringLiteral("test_sink.monitor")); } },
    { "StreamMovedToAnotherMicrophone",
        [](PulseAudioServer &audio) {
            return audio.pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                       QStringLiteral("master=test_sink.monitor"), QStringLiteral("source_name=other_mic") })
                && moveNarrationTo(audio, QStringLiteral("other_mic"));
        } },
};

class NarrationEndsX11Test : public NarrationAfterTheCountdownX11Test,
                             public ::testing::WithParamInterface<MicrophoneFault>
{
};

TEST_P(NarrationEndsX11Test, TheNarrationThatEndsIsToldAndWrittenWithItsEnd)
{
    CaptureCoordinator *coordinator = shell->coordinator();
    ASSERT_TRUE(waitUntil([] { return QtVoiceRecorder::hasMicrophone(); }, 30000)) << "no microphone at start";
    pressRecordWithNarration();
    ASSERT_TRUE(waitUntil([&] { return shell->countdown()->isShowing(); }, 10000));
    QTest::keyClick(shell->mainWindow(), Qt::Key_Space);
    QString note;
    ASSERT_TRUE(waitUntil(
        [&] {
            QDirIterator found(library.root(), { QStringLiteral("note-001.caf") }, QDir::Files,
                QDirIterator::Subdirectories);
            note = found.hasNext() ? found.next() : QString();
            // Some sound past the header.
            return !note.isEmpty() && QFileInfo(note).size() > 40000;
        },
        30000))
        << "the narration never recorded: " << coordinator->lastEventDescription().toStdString();
    const QString session = QFileInfo(note).dir().absolutePath().section(QLatin1Char('/'), 0, -2);

    const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    ASSERT_TRUE(GetParam().apply(audio));
    const double after = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    ASSERT_TRUE(waitUntil(
        [&] {
            return shell->narrationFailureAlert()
                && shell->narrationFailureAlert()->windowTitle() == QStringLiteral("Narration Ended");
        },
        30000))
        << "only the status line said: " << coordinator->lastEventDescription().toStdString();
    QMessageBox *alert = shell->narrationFailureAlert();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(alert->text().startsWith(QStringLiteral("The narration ended at "))) << alert->text().toStdString();
    Announcer *spoken = alert->findChild<Announcer *>();
    ASSERT_NE(spoken, nullptr);
    EXPECT_TRUE(spoken->lastMessage().startsWith(alert->text()));
    EXPECT_TRUE(coordinator->isRecording());
    EXPECT_EQ(shell->startFailureAlert(), nullptr);
    // The note is finished at the fault, not at the stop.
    ASSERT_TRUE(waitUntil([&] { return !coordinator->voice().isRecording() && !coordinator->isTranscribingVoice(); },
        60000));
    const qint64 sizeAtTheEnd = QFileInfo(note).size();
    alert->button(QMessageBox::Ok)->click();
    coordinator->stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording() && !coordinator->isStopping(); }, 60000));
    EXPECT_EQ(QFileInfo(note).size(), sizeAtTheEnd) << "the note recorded on after the microphone ended";

    QFile events(session + QStringLiteral("/events.jsonl"));
    ASSERT_TRUE(events.open(QIODevice::ReadOnly)) << events.fileName().toStdString();
    std::optional<double> noteEnd;
    std::optional<double> endedLine;
    double stop = 0;
    QString soundCut;
    for (const QByteArray &line : events.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        const QString kind = event.value(QStringLiteral("kind")).toString();
        if (kind == QStringLiteral("voice_note")
            && event.value(QStringLiteral("meta")).toObject().value(QStringLiteral("audioFile")).toString()
                == QStringLiteral("voice/note-001.caf"))
            noteEnd = event.value(QStringLiteral("ts")).toDouble();
        if (kind == QStringLiteral("annotation")
            && event.value(QStringLiteral("note")).toString().startsWith(QStringLiteral("Microphone ended at ")))
            endedLine = event.value(QStringLiteral("ts")).toDouble();
        if (kind == QStringLiteral("stop")) {
            stop = event.value(QStringLiteral("ts")).toDouble();
            soundCut = event.value(QStringLiteral("meta")).toObject().value(QStringLiteral("soundCut")).toString();
        }
    }
    ASSERT_TRUE(noteEnd.has_value()) << "no voice_note event names the note";
    ASSERT_TRUE(endedLine.has_value()) << "no line says the microphone ended";
    EXPECT_EQ(*noteEnd, *endedLine);
    // Qt hears the server's end, or the source's, within moments of it.
    EXPECT_GE(*noteEnd, before);
    EXPECT_LE(*noteEnd, after + 5.0);
    EXPECT_LT(*noteEnd, stop);
    // The stop line says which track was cut, and from when.
    EXPECT_TRUE(cutFrom(soundCut, QStringLiteral("voice/note-001.caf"), *endedLine));
}

INSTANTIATE_TEST_SUITE_P(EachWayTheMicrophoneGoes, NarrationEndsX11Test, ::testing::ValuesIn(kMicrophoneFaults),
    [](const ::testing::TestParamInfo<MicrophoneFault> &info) { return std::string(info.param.name); });

// Record + Narration films the screen with the microphone in the movie and
// narrates beside it: two streams on the sound server. The movie's moved to
// the speakers' monitor ends the movie's sound alone: told in its own alert
// and spoken, written as a line with its moment, while the narration and the
// movie's pictures go on.
class MovieSoundEndsX11Test : public NarrationAfterTheCountdownX11Test
{
protected:
    bool filmsTheScreen() const override { return true; }
};

TEST_F(MovieSoundEndsX11Test, TheMovieStreamMovedEndsTheMovieSoundAloneAndIsToldAndWritten)
{
    CaptureCoordinator *coordinator = shell->coordinator();
    ASSERT_TRUE(waitUntil([] { return QtVoiceRecorder::hasMicrophone(); }, 30000)) << "no microphone at start";
    pressRecordWithNarration();
    ASSERT_TRUE(waitUntil([&] { return shell->countdown()->isShowing(); }, 10000));
    QTest::keyClick(shell->mainWindow(), Qt::Key_Space);
    const QString movieStream = QStringLiteral("Tandrel movie sound %1.").arg(QCoreApplication::applicationPid());
    PulseAudioServer::RecordingStream movie;
    ASSERT_TRUE(waitUntil(
        [&] {
            movie = audio.recordingStream(movieStream);
            return movie.index >= 0 && coordinator->voice().isRecording();
        },
        30000))
        << "the movie's sound and the narration did not both start";
    ASSERT_EQ(movie.source.toStdString(), "test_mic");

    const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    ASSERT_TRUE(audio.pactl(
        { QStringLiteral("move-source-output"), QString::number(movie.index), QStringLiteral("test_sink.monitor") }));
    const double after = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    ASSERT_TRUE(waitUntil([&] { return shell->movieSoundAlert() != nullptr; }, 30000))
        << "only the status line said: " << coordinator->lastEventDescription().toStdString();
    QMessageBox *alert = shell->movieSoundAlert();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Movie Sound Ended"));
    EXPECT_TRUE(alert->text().startsWith(QStringLiteral("The screen movie's sound ended at ")))
        << alert->text().toStdString();
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("from test_mic to test_sink.monitor")))
        << alert->informativeText().toStdString();
    Announcer *spoken = alert->findChild<Announcer *>();
    ASSERT_NE(spoken, nullptr);
    EXPECT_TRUE(spoken->lastMessage().startsWith(alert->text()));
    // The narration's own stream stayed on the microphone: it records on.
    EXPECT_TRUE(coordinator->isRecording());
    EXPECT_TRUE(coordinator->voice().isRecording());
    EXPECT_EQ(shell->narrationFailureAlert(), nullptr);
    alert->button(QMessageBox::Ok)->click();
    coordinator->stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording() && !coordinator->isStopping(); }, 60000));

    QDirIterator found(library.root(), { QStringLiteral("events.jsonl") }, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext());
    QFile events(found.next());
    ASSERT_TRUE(events.open(QIODevice::ReadOnly)) << events.fileName().toStdString();
    std::optional<double> soundEnded;
    bool noteWritten = false;
    bool microphoneEnded = false;
    QString soundCut;
    for (const QByteArray &line : events.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        const QString kind = event.value(QStringLiteral("kind")).toString();
        const QString note = event.value(QStringLiteral("note")).toString();
        if (kind == QStringLiteral("annotation") && note.startsWith(QStringLiteral("Movie sound ended at "))) {
            soundEnded = event.value(QStringLiteral("ts")).toDouble();
            EXPECT_EQ(event.value(QStringLiteral("meta")).toObject().value(QStringLiteral("videoFile")).toString(),
                QStringLiteral("video/walkthrough.mov"));
        }
        microphoneEnded = microphoneEnded
            || (kind == QStringLiteral("annotation") && note.startsWith(QStringLiteral("Microphone ended at ")));
        noteWritten = noteWritten || kind == QStringLiteral("voice_note");
        if (kind == QStringLiteral("stop"))
            soundCut = event.value(QStringLiteral("meta")).toObject().value(QStringLiteral("soundCut")).toString();
    }
    ASSERT_TRUE(soundEnded.has_value()) << "no line says the movie's sound ended";
    EXPECT_TRUE(cutFrom(soundCut, QStringLiteral("video/walkthrough.mov"), *soundEnded));
    EXPECT_GE(*soundEnded, before - 0.05);
    EXPECT_LE(*soundEnded, after + 5.0);
    EXPECT_TRUE(noteWritten) << "the narration's note was lost";
    EXPECT_FALSE(microphoneEnded) << "the narration was ended with the movie's sound";
}

// A sound server frozen before the stop (it stops delivering and never
// closes the stream) cuts the movie's track at a moment known only once the
// movie is finished: the stop line, the log's last and only one, names it
// all the same.
TEST_F(MovieSoundEndsX11Test, AServerFrozenAtTheStopIsNamedInTheStopLine)
{
    CaptureCoordinator *coordinator = shell->coordinator();
    ASSERT_TRUE(waitUntil([] { return QtVoiceRecorder::hasMicrophone(); }, 30000)) << "no microphone at start";
    pressRecordWithNarration();
    ASSERT_TRUE(waitUntil([&] { return shell->countdown()->isShowing(); }, 10000));
    QTest::keyClick(shell->mainWindow(), Qt::Key_Space);
    const QString movieStream = QStringLiteral("Tandrel movie sound %1.").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(waitUntil(
        [&] { return audio.recordingStream(movieStream).index >= 0 && coordinator->voice().isRecording(); }, 30000))
        << "the movie's sound and the narration did not both start";
    ASSERT_TRUE(stillTrueAfter(1000, [&] { return coordinator->isRecording(); }));
    const double frozenAt = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    ASSERT_TRUE(audio.hold(true));
    ASSERT_TRUE(stillTrueAfter(1000, [&] { return coordinator->isRecording(); }));
    // Let go once the movie is finished without the server: after the stop, as a thawed server would be.
    bool movieFinished = false;
    const QMetaObject::Connection thaw = QObject::connect(coordinator,
        &CaptureCoordinator::finalizationStageStarted, [&](CaptureFinalizationStage stage) {
            if (stage != CaptureFinalizationStage::finishScreenRecording && !movieFinished) {
                movieFinished = true;
                audio.hold(false);
            }
        });
    coordinator->stop();
    const bool finished = waitUntil([&] { return !coordinator->isRecording() && !coordinator->isStopping(); }, 90000);
    QObject::disconnect(thaw);
    audio.hold(false);
    ASSERT_TRUE(finished) << "the capture never finished";
    ASSERT_TRUE(movieFinished);

    QDirIterator found(library.root(), { QStringLiteral("events.jsonl") }, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext());
    QFile events(found.next());
    ASSERT_TRUE(events.open(QIODevice::ReadOnly)) << events.fileName().toStdString();
    const QList<QByteArray> lines = events.readAll().trimmed().split('\n');
    int stops = 0;
    for (const QByteArray &line : lines)
        stops += QJsonDocument::fromJson(line).object().value(QStringLiteral("kind")).toString() == QStringLiteral("stop");
    EXPECT_EQ(stops, 1);
    const QJsonObject stop = QJsonDocument::fromJson(lines.last()).object();
    ASSERT_EQ(stop.value(QStringLiteral("kind")).toString().toStdString(), "stop");
    const QString soundCut = stop.value(QStringLiteral("meta")).toObject().value(QStringLiteral("soundCut")).toString();
    const QString prefix = QStringLiteral("video/walkthrough.mov from ");
    ASSERT_TRUE(soundCut.startsWith(prefix)) << "soundCut: \"" << soundCut.toStdString() << "\"";
    const QDateTime from = QDateTime::fromString(soundCut.mid(prefix.size()), Qt::ISODateWithMs);
    ASSERT_TRUE(from.isValid()) << soundCut.toStdString();
    // The last sound handed over came about when the server froze.
    EXPECT_NEAR(from.toMSecsSinceEpoch() / 1000.0, frozenAt, 0.5) << soundCut.toStdString();
}

// A source suspended during Record + Narration: a silence is told in its
// alert, shown on screen, and a screen reader hears it over AT-SPI.
TEST_F(MovieSoundEndsX11Test, ASuspendedSourceIsToldSilentOnScreenAndAloud)
{
    CaptureCoordinator *coordinator = shell->coordinator();
    ASSERT_TRUE(waitUntil([] { return QtVoiceRecorder::hasMicrophone(); }, 30000)) << "no microphone at start";
    tandrel::test::AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:showing") }));
    pressRecordWithNarration();
    ASSERT_TRUE(waitUntil([&] { return shell->countdown()->isShowing(); }, 10000));
    QTest::keyClick(shell->mainWindow(), Qt::Key_Space);
    const QString movieStream = QStringLiteral("Tandrel movie sound %1.").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(waitUntil(
        [&] { return audio.recordingStream(movieStream).index >= 0 && coordinator->voice().isRecording(); }, 30000))
        << "the movie's sound and the narration did not both start";

    ASSERT_TRUE(audio.pactl({ QStringLiteral("suspend-source"), QStringLiteral("test_mic"), QStringLiteral("1") }));
    QMessageBox *alert = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QMessageBox *shown : { shell->movieSoundAlert(), shell->narrationFailureAlert() })
                if (shown && shown->windowTitle().endsWith(QStringLiteral(" Silent")))
                    alert = shown;
            return alert != nullptr;
        },
        30000))
        << "only the status line said: " << coordinator->lastEventDescription().toStdString();
    EXPECT_TRUE(waitUntil([&] { return alert->isVisible() && alert->windowHandle() && alert->windowHandle()->isExposed(); },
        10000))
        << "the alert is not on screen";
    EXPECT_TRUE(alert->text().contains(QStringLiteral("received only silence since "))) << alert->text().toStdString();
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("suspended"))) << alert->informativeText().toStdString();
    const QString spoken = alert->text();
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const tandrel::test::AccessibleEvent &event : listener.events())
                if (event.type == QStringLiteral("object:state-changed:showing") && event.detail1 == 1
                    && event.role == QStringLiteral("notification") && event.name.startsWith(spoken))
                    return true;
            return false;
        },
        20000))
        << listener.describe().toStdString();
    ASSERT_TRUE(audio.pactl({ QStringLiteral("suspend-source"), QStringLiteral("test_mic"), QStringLiteral("0") }));
    EXPECT_TRUE(coordinator->isRecording());
    coordinator->stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording() && !coordinator->isStopping(); }, 60000));
}

} // namespace
