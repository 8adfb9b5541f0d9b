#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"
#include "Support/TandrelProcess.h"
#include "Support/StoppedProcess.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <unistd.h>

using namespace tandrel::test;

namespace {

// Sets one variable for the test's lifetime, putting back what was there.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// The files a process has mapped, one per line of its maps.
QString mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(maps.readAll());
}

bool visibleWindow(const QString &titlePattern)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            titlePattern });
    return search.waitForFinished(10000) && search.exitCode() == 0 && !search.readAll().trimmed().isEmpty();
}

const char *const engineLibrary = "/libQt6WebEngineCore.so";

// xdotool's answer, or nothing when it failed.
std::optional<QString> xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The share of a window's pixels in `colour`, as the X server holds them.
double shareInColour(const QString &window, QRgb colour)
{
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(WId(window.toULongLong())).toImage();
    if (shown.isNull())
        return 0;
    qint64 matching = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            matching += (shown.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    }
    return double(matching) / (double(shown.width()) * shown.height());
}

// Started as a user starts it, with the engine allowed to run here (tests run as root).
struct StartedTandrel
{
    QTemporaryDir home;
    TandrelProcess process { home.path() };
};

} // namespace

// The main window shows without the browser engine and the code editor's
// libraries; the media library (FFmpeg) and the capture devices' libraries
// follow on their own once the window is up, with no capture started; the first opening of the web companion
// loads the engine and shows its window in the same process.
TEST(DeferredLibrariesX11Test, TheEngineAndCodeEditorAreLoadedWhenFirstUsedAndTheCaptureDevicesAfterTheWindow)
{
    const ScopedVariable sandbox("QTWEBENGINE_DISABLE_SANDBOX", "1");
    StartedTandrel tandrel;
    ASSERT_TRUE(tandrel.home.isValid());
    const QString log = tandrel.home.filePath(QStringLiteral("stderr.log"));
    tandrel.process.setLogFile(log);
    ASSERT_TRUE(tandrel.process.start());
    const qint64 pid = tandrel.process.pid();

    const QString atStart = mappedFiles(pid);
    ASSERT_TRUE(atStart.contains(QLatin1String("/libQt6Widgets.so"))) << "the maps were read";
    for (const char *library : { engineLibrary, "/libtandrel_web.so", "/libQt6WebChannel.so",
             "/libqscintilla2_qt6.so", "/libtandrel_codeeditor.so" })
        EXPECT_FALSE(atStart.contains(QLatin1String(library))) << library << " is loaded at start";

    EXPECT_TRUE(waitUntil([&] { return mappedFiles(pid).contains(QLatin1String("/libavdevice.so")); }, 30000))
        << "the capture devices' libraries are loaded after the window shows";
    const QString idle = mappedFiles(pid);
    for (const char *library :
        { "/libavfilter.so", "/libtandrel_media.so", "/libavcodec.so", "/libavformat.so" })
        EXPECT_TRUE(idle.contains(QLatin1String(library))) << library << " is not loaded after the window";
    for (const char *library : { engineLibrary, "/libtandrel_web.so", "/libqscintilla2_qt6.so" })
        EXPECT_FALSE(idle.contains(QLatin1String(library)))
            << library << " is loaded with the capture devices";

    ASSERT_TRUE(tandrel.process.click(QStringLiteral("menu item"), QStringLiteral("Window")));
    ASSERT_TRUE(tandrel.process.click(QStringLiteral("menu item"), QStringLiteral("Web Companion")));
    EXPECT_TRUE(waitUntil([&] { return mappedFiles(pid).contains(QLatin1String(engineLibrary)); }, 30000));
    ASSERT_TRUE(waitUntil([] { return visibleWindow(QStringLiteral("Web Companion$")); }, 30000));

    // The engine draws: a page typed into the address bar fills the window
    // with its colour on the X server. Tandrel makes the GL context the page
    // shares only now, not when it starts.
    const QString page = tandrel.home.filePath(QStringLiteral("green.html"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><head><title>Green Page</title></head>"
               "<body style='margin:0;background:rgb(0,192,0)'></body></html>");
    file.close();
    QString window;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto found = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--name"), QStringLiteral("Web Companion$") });
            window = found ? found->split(QLatin1Char('\n')).constFirst() : QString();
            return !window.isEmpty()
                && xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
        },
        30000));
    // Typed as a person types: to the window that has the keyboard.
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+l") }));
    ASSERT_TRUE(xdotool({ QStringLiteral("type"), QStringLiteral("file://") + page }));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
    EXPECT_TRUE(waitUntil([] { return visibleWindow(QStringLiteral("^Green Page")); }, 30000))
        << "the page did not load";
    EXPECT_TRUE(waitUntil([&] { return shareInColour(window, qRgb(0, 192, 0)) > 0.5; }, 30000))
        << "the page's colour never showed in the companion's window";
    EXPECT_EQ(tandrel.process.process().state(), QProcess::Running);

    // Opened late, the engine finds its GL context made, and nothing says
    // otherwise: Qt's warnings about late GL set-up are the sign of a wrong one.
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString said = QString::fromUtf8(written.readAll());
    for (const char *warning : { "must be set before QCoreApplication", "initialized from a plugin",
             "WebEngineContext used before", "No shared GL context" })
        EXPECT_FALSE(said.contains(QLatin1String(warning))) << warning << " in:\n" << said.toStdString();
}

// A display with no OpenGL at all: the engine would take Tandrel down as it
// draws, so it is not loaded; the companion says why and the app runs on.
TEST(DeferredLibrariesX11Test, WithNoOpenGLTheCompanionSaysWhyAndTandrelRunsOn)
{
    const ScopedVariable sandbox("QTWEBENGINE_DISABLE_SANDBOX", "1");
    StartedTandrel tandrel;
    ASSERT_TRUE(tandrel.home.isValid());
    tandrel.process.setEnvironment(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    ASSERT_TRUE(tandrel.process.start());
    const qint64 pid = tandrel.process.pid();

    ASSERT_TRUE(tandrel.process.click(QStringLiteral("menu item"), QStringLiteral("Window")));
    ASSERT_TRUE(tandrel.process.click(QStringLiteral("menu item"), QStringLiteral("Web Companion")));
    ASSERT_TRUE(waitUntil([] { return visibleWindow(QStringLiteral("^Web Companion$")); }, 30000))
        << "no word on why the companion does not open";
    EXPECT_FALSE(mappedFiles(pid).contains(QLatin1String(engineLibrary)));
    ASSERT_TRUE(tandrel.process.click(QStringLiteral("push button"), QStringLiteral("OK")));
    EXPECT_TRUE(waitUntil([] { return !visibleWindow(QStringLiteral("^Web Companion$")); }, 30000));
    EXPECT_EQ(tandrel.process.process().state(), QProcess::Running);
}

namespace {

// This test process's own child of that name (the desktop's window manager), or -1.
pid_t ownChild(const char *name)
{
    const QString self = QString::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        const QString comm
            = line.mid(line.indexOf(QLatin1Char('(')) + 1, close - line.indexOf(QLatin1Char('(')) - 1);
        const QStringList fields = line.mid(close + 2).split(QLatin1Char(' '));
        if (comm == QLatin1String(name) && fields.size() > 1 && fields.at(1) == self)
            return pid_t(entry.toInt());
    }
    return -1;
}

// Holds the window manager (SIGSTOP) for its lifetime: a window's map request
// waits unanswered, so the window is made but its first frame cannot come.
class HeldWindowManager
{
public:
    HeldWindowManager()
        : m_pid(ownChild("openbox"))
    {
        if (m_pid > 0 && !tandrel::test::stopProcess(m_pid))
            release();
    }
    ~HeldWindowManager() { release(); }
    bool held() const { return m_pid > 0; }
    void release()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = -1;
    }

private:
    pid_t m_pid;
};

bool mainWindowMade(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
            QStringLiteral("^Tandrel$") });
    return search.waitForFinished(10000) && search.exitCode() == 0;
}

} // namespace

// Nothing that maps the media library (FFmpeg, Qt Multimedia) runs before the
// main window's first frame is on screen: "--exit-when-shown" reads the
// process's maps at that frame and names what is not loaded, and quitting
// right then is clean. Under every gate (the permissions checklist; the
// library, whose voice banner asks for the microphone) and with the first
// frame held back (the window manager stopped, as a loaded desktop may be
// slow to map a window), longer than any delay the load might take.
TEST(DeferredLibrariesX11Test, TheWindowShowsBeforeTheCaptureDevicesAreLoaded)
{
    for (const bool libraryGate : { false, true }) {
        for (const bool firstFrameHeld : { false, true }) {
            SCOPED_TRACE(
                std::string(libraryGate ? "the library, its gate passed" : "the gate the desktop gives")
                + (firstFrameHeld ? ", first frame held back" : ""));
            QTemporaryDir home;
            ASSERT_TRUE(home.isValid());
            QProcess tandrel;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("HOME"), home.path());
            environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
            if (libraryGate)
                environment.insert(QStringLiteral("TANDREL_BYPASS_PERMISSIONS_GATE"), QStringLiteral("1"));
            else
                environment.remove(QStringLiteral("TANDREL_BYPASS_PERMISSIONS_GATE"));
            tandrel.setProcessEnvironment(environment);
            tandrel.setProcessChannelMode(QProcess::SeparateChannels);
            std::optional<HeldWindowManager> windowManager;
            if (firstFrameHeld) {
                windowManager.emplace();
                ASSERT_TRUE(windowManager->held()) << "the desktop's window manager was not found";
            }
            tandrel.start(
                QStringLiteral(TANDREL_BINARY_DIR "/bin/Tandrel"), { QStringLiteral("--exit-when-shown") });
            ASSERT_TRUE(tandrel.waitForStarted(30000));
            if (firstFrameHeld) {
                const qint64 pid = tandrel.processId();
                ASSERT_TRUE(waitUntil([&] { return mainWindowMade(pid); }, 60000))
                    << "the main window is made";
                // clock: the window waits for its map far longer than the load used to wait after the window
                // was made
                const bool loadedBeforeTheFrame = waitUntil(
                    [&] { return mappedFiles(pid).contains(QLatin1String("/libtandrel_media.so")); }, 3000);
                EXPECT_FALSE(loadedBeforeTheFrame) << "the media library was loaded before the first frame";
                EXPECT_EQ(tandrel.state(), QProcess::Running) << "Tandrel reported a frame never shown";
                windowManager->release();
            }
            ASSERT_TRUE(tandrel.waitForFinished(120000));
            const QString output = QString::fromUtf8(tandrel.readAllStandardOutput());
            EXPECT_EQ(tandrel.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(tandrel.exitCode(), 0) << output.toStdString();
            EXPECT_TRUE(output.contains(QLatin1String("tandrel-startup-ms"))) << output.toStdString();
            EXPECT_TRUE(output.contains(QLatin1String("tandrel-deferred capture devices")))
                << output.toStdString();
            EXPECT_TRUE(output.contains(QLatin1String("tandrel-deferred media (libavcodec.so)")))
                << output.toStdString();
            for (const char *deferred :
                { "hashing (libcrypto.so)", "markdown (libcmark-gfm.so)", "signatures (libsodium.so)" })
                EXPECT_TRUE(output.contains(QLatin1String("tandrel-deferred ") + QLatin1String(deferred)))
                    << output.toStdString();
        }
    }
}

// Quitting while the capture devices' libraries may still be loading (just
// before, during and after their load starts) ends Tandrel cleanly and soon.
TEST(DeferredLibrariesX11Test, QuittingAroundTheCaptureDevicesLoadEndsCleanly)
{
    for (const int afterShownMs : { 0, 450, 600, 900 }) {
        SCOPED_TRACE(afterShownMs);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess tandrel;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        tandrel.setProcessEnvironment(environment);
        tandrel.start(QStringLiteral(TANDREL_BINARY_DIR "/bin/Tandrel"), {});
        ASSERT_TRUE(tandrel.waitForStarted(30000));
        const QString pid = QString::number(tandrel.processId());
        EXPECT_TRUE(waitUntil(
            [&] {
                QProcess search;
                search.start(QStringLiteral("xdotool"),
                    { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid,
                        QStringLiteral("--name"), QStringLiteral("^Tandrel$") });
                return search.waitForFinished(10000) && search.exitCode() == 0;
            },
            60000))
            << "the main window shows";
        QThread::msleep(static_cast<unsigned long>(afterShownMs)); // clock: ended that long after it shows
        tandrel.terminate();
        EXPECT_TRUE(endsWithin(tandrel, 30000)) << "Tandrel ended";
        EXPECT_EQ(tandrel.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tandrel.exitCode(), 0);
        if (tandrel.state() != QProcess::NotRunning) {
            endProcess(tandrel);
        }
    }
}

// An SOP capture masks the web companion, but one the user never opened is
// not made for that: the capture loads the capture devices' libraries and
// leaves the browser engine unloaded.
TEST(DeferredLibrariesX11Test, ACaptureDoesNotLoadTheEngineForACompanionNeverOpened)
{
    const ScopedVariable sandbox("QTWEBENGINE_DISABLE_SANDBOX", "1");
    StartedTandrel tandrel;
    ASSERT_TRUE(tandrel.home.isValid());
    ASSERT_TRUE(tandrel.process.start());
    const qint64 pid = tandrel.process.pid();

    ASSERT_TRUE(tandrel.process.choose(QStringLiteral("Create SOP")));
    QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("space") });
    ASSERT_TRUE(waitUntil([] { return visibleWindow(QStringLiteral("^Tandrel recording$")); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return mappedFiles(pid).contains(QLatin1String("/libavdevice.so")); }, 30000))
        << "the capture is recording the screen";
    const QString recording = mappedFiles(pid);
    for (const char *library : { "/libtandrel_media.so", "/libavcodec.so" })
        EXPECT_TRUE(recording.contains(QLatin1String(library))) << library << " is not loaded by the capture";
    for (const char *library : { engineLibrary, "/libtandrel_web.so" })
        EXPECT_FALSE(recording.contains(QLatin1String(library))) << library << " is loaded by the capture";
    EXPECT_EQ(tandrel.process.process().state(), QProcess::Running);
}

// Without the web companion's library Tandrel still starts, and opening the
// companion says it is not installed instead of failing.
TEST(DeferredLibrariesX11Test, WithoutTheCompanionLibraryOpeningItExplainsAndTandrelKeepsRunning)
{
    QTemporaryDir emptyPluginFolder;
    ASSERT_TRUE(emptyPluginFolder.isValid());
    const ScopedVariable plugins("TANDREL_PLUGIN_DIR", emptyPluginFolder.path().toUtf8());
    const ScopedVariable sandbox("QTWEBENGINE_DISABLE_SANDBOX", "1");
    StartedTandrel tandrel;
    ASSERT_TRUE(tandrel.home.isValid());
    ASSERT_TRUE(tandrel.process.start());

    ASSERT_TRUE(tandrel.process.click(QStringLiteral("menu item"), QStringLiteral("Window")));
    ASSERT_TRUE(tandrel.process.click(QStringLiteral("menu item"), QStringLiteral("Web Companion")));
    EXPECT_TRUE(waitUntil([] { return visibleWindow(QStringLiteral("^Web Companion$")); }, 30000))
        << "the alert that says why";
    EXPECT_EQ(tandrel.process.process().state(), QProcess::Running);
    EXPECT_FALSE(mappedFiles(tandrel.process.pid()).contains(QLatin1String(engineLibrary)));
}
