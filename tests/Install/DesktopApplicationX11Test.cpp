#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

// The application as a desktop installs and starts it: the installed files, the
// Debian package, one instance per user and an end by signal. Real programs run
// against the build folder; the test binary's virtual desktop gives them a
// display and a private session bus.
namespace {

using tandrel::test::endsWithin;
using tandrel::test::waitUntil;

const QString applicationId = QStringLiteral("com.olvaquin.tandrel");

QString buildDir()
{
    return QStringLiteral(TANDREL_BINARY_DIR);
}

struct ProgramRun
{
    int exitCode = -1;
    QString output;
};

ProgramRun run(const QString &program, const QStringList &arguments, const QString &workingDir = {},
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(), int timeoutMs = 240000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    // clock: runs a tool named by the caller; its end is the state waited for
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        tandrel::test::endProcess(process);
        return { -1, QString::fromUtf8(process.readAll()) };
    }
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll()) };
}

// Each Tandrel a test starts gets its own home, so its library, settings and lock are the test's.
QProcessEnvironment environmentWithHome(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QString());
    environment.insert(QStringLiteral("TANDREL_BYPASS_PERMISSIONS_GATE"), QStringLiteral("1"));
    return environment;
}

QString tandrelProgram()
{
    return buildDir() + QStringLiteral("/bin/Tandrel");
}

QStringList visibleWindowsOf(qint64 pid)
{
    const ProgramRun search = run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
            QString::number(pid), QStringLiteral("--name"), QStringLiteral("^Tandrel$") },
        {}, QProcessEnvironment::systemEnvironment(), 10000);
    // Only the window ids: a window that goes away while xdotool walks the tree
    // makes it print an X error among them.
    static const QRegularExpression windowId(QStringLiteral("^\\d+$"));
    return search.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(windowId);
}

bool busNameOwned(const QString &name)
{
    const ProgramRun call = run(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply"),
            QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name },
        {}, QProcessEnvironment::systemEnvironment(), 10000);
    return call.output.contains(QStringLiteral("boolean true"));
}

// A started Tandrel, ended by pid when the test is over.
class RunningTandrel
{
public:
    RunningTandrel(const QString &program, const QProcessEnvironment &environment)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setProcessEnvironment(environment);
        // clock: runs a tool named by the caller; its end is the state waited for
        m_process.start(program, {});
    }
    ~RunningTandrel()
    {
        if (m_process.state() != QProcess::NotRunning) {
            tandrel::test::endProcess(m_process);
        }
    }
    QProcess &process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(DesktopApplicationX11Test, TheInstalledFilesAreValidAndTheInstalledTandrelStarts)
{
    QTemporaryDir prefix;
    QTemporaryDir home;
    const ProgramRun install = run(QStringLiteral("cmake"),
        { QStringLiteral("--install"), buildDir(), QStringLiteral("--prefix"), prefix.path() });
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    const QDir root(prefix.path());
    const QString desktopEntry
        = root.filePath(QStringLiteral("share/applications/") + applicationId + ".desktop");
    const QString metainfo
        = root.filePath(QStringLiteral("share/metainfo/") + applicationId + ".metainfo.xml");
    for (const QString &file : { root.filePath(QStringLiteral("bin/Tandrel")),
             root.filePath(QStringLiteral("bin/tandrel-native-host")), desktopEntry, metainfo,
             root.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/") + applicationId + ".svg") })
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();

    const ProgramRun desktopCheck = run(QStringLiteral("desktop-file-validate"), { desktopEntry });
    EXPECT_EQ(desktopCheck.exitCode, 0) << desktopCheck.output.toStdString();
    EXPECT_TRUE(desktopCheck.output.trimmed().isEmpty()) << desktopCheck.output.toStdString();
    const ProgramRun metainfoCheck = run(
        QStringLiteral("appstreamcli"), { QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo });
    EXPECT_EQ(metainfoCheck.exitCode, 0) << metainfoCheck.output.toStdString();

    // One application id: the entry's icon, the metainfo's id and launchable.
    QSettings entry(desktopEntry, QSettings::IniFormat);
    EXPECT_EQ(entry.value(QStringLiteral("Desktop Entry/Icon")).toString(), applicationId);
    EXPECT_EQ(entry.value(QStringLiteral("Desktop Entry/Exec")).toString(), QStringLiteral("Tandrel"));
    const QString metainfoText = readFile(metainfo);
    EXPECT_TRUE(metainfoText.contains(QStringLiteral("<id>") + applicationId + "</id>"));
    EXPECT_TRUE(metainfoText.contains(QStringLiteral(">") + applicationId + ".desktop</launchable>"));

    const ProgramRun started = run(root.filePath(QStringLiteral("bin/Tandrel")),
        { QStringLiteral("--exit-when-shown") }, {}, environmentWithHome(home.path()), 120000);
    EXPECT_EQ(started.exitCode, 0) << started.output.toStdString();
    EXPECT_TRUE(started.output.contains(QStringLiteral("tandrel-startup-ms")))
        << started.output.toStdString();
}

TEST(DesktopApplicationX11Test, TheDebianPackageHoldsTheInstalledFilesAndNamesItsLibraries)
{
    QTemporaryDir output;
    const ProgramRun pack = run(QStringLiteral("cpack"),
        { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), output.path() }, buildDir());
    ASSERT_EQ(pack.exitCode, 0) << pack.output.toStdString();
    const QStringList packages = QDir(output.path()).entryList({ QStringLiteral("*.deb") }, QDir::Files);
    ASSERT_EQ(packages.size(), 1) << pack.output.toStdString();
    const QString package = QDir(output.path()).filePath(packages.front());

    const ProgramRun contents = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-c"), package });
    ASSERT_EQ(contents.exitCode, 0) << contents.output.toStdString();
    for (const QString &path :
        { QStringLiteral("./usr/bin/Tandrel"), QStringLiteral("./usr/bin/tandrel-native-host"),
            QStringLiteral("./usr/share/applications/") + applicationId + ".desktop",
            QStringLiteral("./usr/share/icons/hicolor/scalable/apps/") + applicationId + ".svg",
            QStringLiteral("./usr/share/metainfo/") + applicationId + ".metainfo.xml" })
        EXPECT_TRUE(contents.output.contains(path)) << path.toStdString() << "\n"
                                                    << contents.output.toStdString();

    const ProgramRun depends
        = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), package, QStringLiteral("Depends") });
    EXPECT_TRUE(depends.output.contains(QStringLiteral("libqt6widgets6"))) << depends.output.toStdString();
    EXPECT_TRUE(depends.output.contains(QStringLiteral("libc6"))) << depends.output.toStdString();
}

TEST(DesktopApplicationX11Test, ASecondStartBringsTheFirstForwardAndEnds)
{
    QTemporaryDir home;
    const QProcessEnvironment environment = environmentWithHome(home.path());
    RunningTandrel first(tandrelProgram(), environment);
    // The window minimized is the one this search found: searched again at
    // another moment of the start, the list may differ.
    QString window;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!busNameOwned(applicationId))
                return false;
            const QStringList shown = visibleWindowsOf(first.pid());
            window = shown.isEmpty() ? QString() : shown.front();
            return !window.isEmpty();
        },
        90000))
        << first.process().readAll().toStdString();

    ASSERT_EQ(
        run(QStringLiteral("xdotool"), { QStringLiteral("windowminimize"), QStringLiteral("--sync"), window })
            .exitCode,
        0);
    ASSERT_TRUE(waitUntil([&] { return visibleWindowsOf(first.pid()).isEmpty(); }, 20000));

    const ProgramRun second = run(tandrelProgram(), {}, {}, environment, 60000);
    EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_TRUE(waitUntil([&] { return !visibleWindowsOf(first.pid()).isEmpty(); }, 20000));
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST(DesktopApplicationX11Test, WithoutASessionBusTheLockFileDecides)
{
    QTemporaryDir home;
    QProcessEnvironment environment = environmentWithHome(home.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));
    RunningTandrel first(tandrelProgram(), environment);
    ASSERT_TRUE(waitUntil([&] { return !visibleWindowsOf(first.pid()).isEmpty(); }, 90000))
        << first.process().readAll().toStdString();

    const ProgramRun second = run(tandrelProgram(), {}, {}, environment, 60000);
    EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains(QStringLiteral("already running"))) << second.output.toStdString();
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST(DesktopApplicationX11Test, EachEndingSignalQuitsThroughTheQuitPath)
{
    for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signalNumber);
        QTemporaryDir home;
        RunningTandrel running(tandrelProgram(), environmentWithHome(home.path()));
        ASSERT_TRUE(waitUntil([&] { return !visibleWindowsOf(running.pid()).isEmpty(); }, 90000))
            << running.process().readAll().toStdString();
        ::kill(static_cast<pid_t>(running.pid()), signalNumber);
        ASSERT_TRUE(tandrel::test::endsWithin(running.process(), 30000));
        // Ended by the event loop, not by the signal's default action.
        EXPECT_EQ(running.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(running.process().exitCode(), 0);
    }
}
