#include "Capture/CaptureCoordinator.h"
#include "Capture/CaptureStopRecord.h"
#include "Core/BackgroundJobs.h"
#include "Core/PrivateFolder.h"
#include "Core/TandrelStorage.h"
#include "Platform/ProcessHeap.h"
#include "Platform/SessionManagerLoss.h"
#include "Platform/SingleInstance.h"
#include "Platform/TerminationSignals.h"
#include "Terminal/TerminalLauncher.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/CaptureLibrariesPreload.h"
#include "UI/Shell/DisplayLoss.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Terminal/EmbeddedTerminalPresenter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// How long quitting waits for cancelled background work to wind down.
constexpr std::chrono::milliseconds backgroundWorkGraceMs { 1500 };
// How long after the main window's first frame the capture devices' libraries
// start loading: past its first paints, well within the first seconds of idling.
constexpr std::chrono::milliseconds captureLibrariesDelay { 500 };
// How long after the first frame the window's icon is set: past the first paints.
constexpr std::chrono::milliseconds windowIconDelay { 100 };

// "--exit-when-shown": quit as soon as the main window's first frame is on
// screen, printing the start-up time; the start-up benchmark runs Tandrel this way.
bool exitWhenShown(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--exit-when-shown") == 0)
            return true;
    }
    return false;
}

// With "--exit-when-shown": which of the libraries loaded only at their first use
// were indeed not loaded by the time the window's first frame showed, one line each.
void printDeferredLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    const QByteArray mapped = maps.readAll();
    const std::pair<const char *, const char *> deferred[] = {
        { "web engine", "/libQt6WebEngineCore.so" },
        { "media", "/libavcodec.so" },
        { "capture devices", "/libavdevice.so" },
        { "code editor", "/libqscintilla2_qt6.so" },
        { "hashing", "/libcrypto.so" },
        { "markdown", "/libcmark-gfm.so" },
        { "signatures", "/libsodium.so" },
    };
    for (const auto &[what, library] : deferred) {
        if (!mapped.contains(library))
            std::printf("tandrel-deferred %s (%s)\n", what, library + 1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    ProcessHeap::configure();
    QElapsedTimer startup;
    startup.start();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "Tandrel needs a graphical desktop session: DISPLAY is not set.\n");
        return 1;
    }
    // The application object joins the session manager; its loss must not end Tandrel.
    SessionManagerLoss::install();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tandrel"));
    QApplication::setApplicationName(QStringLiteral("Tandrel"));
    QApplication::setApplicationVersion(QStringLiteral(TANDREL_VERSION));
    // Qt would make the settings folder readable by everyone when it first writes there.
    PrivateFolder::makePath(QFileInfo(QSettings().fileName()).absolutePath());
    QApplication::setDesktopFileName(QString::fromLatin1(SingleInstance::applicationId));

    // Beside the companion's socket: one Tandrel per home.
    SingleInstance instance(
        QDir(TandrelStorage::defaultRootIgnoringOverride()).filePath(QStringLiteral("run")));
    switch (instance.claim()) {
    case SingleInstance::Role::first:
        break;
    case SingleInstance::Role::second:
        return 0;
    case SingleInstance::Role::refused:
        return 1;
    }
    TerminationSignals terminationSignals;
    // What README promises: ended within ten seconds of a signal, whatever hangs.
    terminationSignals.setEndWithin(10);
    // The tray icon keeps Tandrel running with no window open.
    QApplication::setQuitOnLastWindowClosed(false);

    // AI tool launch scripts run in Tandrel's own terminal window unless the setting says otherwise.
    EmbeddedTerminalPresenter terminalPresenter;
    TerminalLauncher::setEmbeddedPresenter(&terminalPresenter);

    // Before the shell, so a load still under way ends after the shell's teardown.
    CaptureLibrariesPreload captureLibraries;
    TandrelShell shell(TandrelShell::Options {});
    LibraryBrowser::install(shell);
    QObject::connect(&instance, &SingleInstance::activationRequested, &shell, &TandrelShell::comeForward);
    QObject::connect(&terminationSignals, &TerminationSignals::received, &shell, &TandrelShell::endSession);
    // The event loop's thread may hang inside a call to a display that stopped
    // answering: the stop is written from the signal's own thread, and what
    // needs no display is closed before the process is ended regardless.
    const std::shared_ptr<CaptureStopRecord> stopRecord = CaptureCoordinator::shared().stopRecord();
    terminationSignals.finishOffTheEventLoop(
        [stopRecord] { stopRecord->writeStopNow(); }, [stopRecord] { return stopRecord->finishWithoutDisplay(); });
    // Qt ends the process as soon as it finds the X server gone: the work is settled first.
    DisplayLoss::install([&shell] { shell.endWithoutDisplay(); });
    captureLibraries.whenLoaded(&shell, [&shell] { shell.mediaLibrariesLoaded(); });
    QObject::connect(&shell, &TandrelShell::firstFramePresented, &app, [&app, &captureLibraries] {
        // The icon is drawn from SVG (a plugin and a library of its own) for
        // the window manager, and finding it first reads the icon theme's
        // folders: it comes once the first paints are done, the desktop file
        // names it for the launcher meanwhile.
        QTimer::singleShot(windowIconDelay, &app, [] {
            QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(SingleInstance::applicationId),
                QIcon(QStringLiteral(":/appicon/com.olvaquin.tandrel.svg"))));
        });
        captureLibraries.scheduleAfter(captureLibrariesDelay);
    });
    if (exitWhenShown(argc, argv)) {
        QObject::connect(&shell, &TandrelShell::firstFramePresented, &app, [&startup] {
            std::printf("tandrel-startup-ms %lld\n", static_cast<long long>(startup.elapsed()));
            printDeferredLibraries();
            std::fflush(stdout);
            // exit(), not quit(): Qt sends quit() as the window system's own
            // end, which the shell answers by settling a session end first.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        });
    }
    // Downloads, rescans, publications and hashes still running are cancelled
    // (their git killed) and waited for only briefly: quitting never waits on a server.
    BackgroundJobs::cancelAllOnQuit(app);
    shell.launch();
    const int status = app.exec();
    DisplayLoss::forget();
    BackgroundJobs::waitForDone(backgroundWorkGraceMs);
    return status;
}
