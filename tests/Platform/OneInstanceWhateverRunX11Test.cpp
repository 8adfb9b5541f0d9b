#include "Platform/SingleInstanceIdentity.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"
#include "Support/X11Windows.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// One Tandrel per home when the run folder cannot hold the instance lock: real
// programs on this test's desktop, each home with a session bus of its own
// (dbus-daemon), so the bus name decides as it does on a desktop.
namespace {

using namespace tandrel::test;

const QString applicationId = QStringLiteral("com.olvaquin.tandrel");
constexpr uid_t unprivilegedId = 65534;

QString tandrelProgram()
{
    return QStringLiteral(TANDREL_BINARY_DIR "/bin/Tandrel");
}

// Permissions do not stop root: a folder without write permission is real only
// to another account, which then runs the programs.
QStringList accountPrefix(bool unprivileged)
{
    if (!unprivileged || ::geteuid() != 0)
        return {};
    return { QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(unprivilegedId),
        QStringLiteral("--regid=%1").arg(unprivilegedId), QStringLiteral("--clear-groups"),
        QStringLiteral("--") };
}

void startAs(
    QProcess &process, const QStringList &prefix, const QString &program, const QStringList &arguments)
{
    const QStringList line = prefix + QStringList { program } + arguments;
    // clock: runs a tool named by the caller; its end is the state waited for
    process.start(line.front(), line.mid(1));
}

// A session bus of the account's own, ended by pid.
class PrivateBus
{
public:
    explicit PrivateBus(const QStringList &prefix)
    {
        QProcess daemon;
        startAs(daemon, prefix, QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                QStringLiteral("--print-pid=1") });
        if (!daemon.waitForFinished(20000))
            return;
        const QStringList lines = QString::fromUtf8(daemon.readAllStandardOutput()).split(QLatin1Char('\n'));
        if (lines.size() >= 2) {
            m_address = lines[0].trimmed();
            m_pid = lines[1].trimmed().toInt();
        }
    }
    ~PrivateBus()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    const QString &address() const { return m_address; }

private:
    QString m_address;
    pid_t m_pid = -1;
};

// A home whose run folder is broken in one way, owned by the account that uses it.
class BrokenHome
{
public:
    BrokenHome(const std::function<void(const QString &run)> &breakRun, bool unprivileged)
    {
        QDir().mkpath(QFileInfo(runFolder()).absolutePath());
        QDir().mkpath(path() + QStringLiteral("/runtime"));
        QFile::setPermissions(
            path() + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        breakRun(runFolder());
        if (unprivileged && ::geteuid() == 0)
            QProcess::execute(QStringLiteral("chown"),
                { QStringLiteral("-R"), QStringLiteral("--no-dereference"),
                    QStringLiteral("%1:%1").arg(unprivilegedId), m_dir.path() });
    }

    QString path() const { return m_dir.path() + QStringLiteral("/home"); }
    QString runFolder() const { return path() + QStringLiteral("/.local/share/Tandrel/run"); }

    QProcessEnvironment environment(const QString &busAddress) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path() + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path() + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        environment.insert(QStringLiteral("TANDREL_BYPASS_PERMISSIONS_GATE"), QStringLiteral("1"));
        environment.remove(QStringLiteral("TANDREL_CAPTURE_BACKEND"));
        // The accessibility bus is the desktop's, on another bus.
        environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        return environment;
    }

private:
    QTemporaryDir m_dir;
};

// The Tandrel programs running for that home, whoever started them.
int tandrelProcessesOf(const QString &home)
{
    const QString program = QFileInfo(tandrelProgram()).canonicalFilePath();
    const QByteArray homeEntry = "HOME=" + QFile::encodeName(home);
    int count = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0 || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != program)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(homeEntry))
            ++count;
    }
    return count;
}

std::optional<xcb_window_t> shownMainWindow(X11Windows &windows, qint64 pid)
{
    for (const xcb_window_t window : windows.windowsOf(pid, QStringLiteral("Tandrel"))) {
        if (windows.isViewable(window))
            return window;
    }
    return std::nullopt;
}

struct RunBreakage
{
    const char *name;
    std::function<void(const QString &run)> make;
    bool unprivileged;
};

void PrintTo(const RunBreakage &breakage, std::ostream *out)
{
    *out << breakage.name;
}

class OneInstanceWhateverRunX11Test : public ::testing::TestWithParam<RunBreakage>
{
};

const RunBreakage runBreakages[] = {
    { "aLinkToNothing", [](const QString &run) { QFile::link(QStringLiteral("missing-folder"), run); },
        false },
    { "aFile",
        [](const QString &run) {
            QFile file(run);
            file.open(QIODevice::WriteOnly);
            file.write("not a folder\n");
        },
        false },
    { "aFolderWithoutWritePermission",
        [](const QString &run) {
            QDir().mkdir(run);
            QFile::setPermissions(run, QFile::ReadOwner | QFile::ExeOwner);
        },
        true },
};

} // namespace

// The first start runs on the bus name alone; a second start raises it and
// ends, whether it finds the run folder still broken or (the companion makes
// a folder of its own user writable again) takes the lock the first never had.
TEST_P(OneInstanceWhateverRunX11Test, ASecondStartRaisesTheFirstAndEnds)
{
    const RunBreakage &breakage = GetParam();
    const QStringList prefix = accountPrefix(breakage.unprivileged);
    BrokenHome home(breakage.make, breakage.unprivileged);
    PrivateBus bus(prefix);
    ASSERT_FALSE(bus.address().isEmpty());

    QProcess first;
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.setProcessEnvironment(home.environment(bus.address()));
    startAs(first, prefix, tandrelProgram(), {});
    X11Windows windows;
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(
        waitUntil([&] { return (window = shownMainWindow(windows, first.processId())).has_value(); }, 90000))
        << first.readAll().toStdString();
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                  { QStringLiteral("windowminimize"), QStringLiteral("--sync"), QString::number(*window) }),
        0);
    ASSERT_TRUE(waitUntil([&] { return !windows.isViewable(*window); }));

    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.setProcessEnvironment(home.environment(bus.address()));
    startAs(second, prefix, tandrelProgram(), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    const QString said = QString::fromUtf8(second.readAll());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(second.exitCode(), 0) << said.toStdString();

    EXPECT_TRUE(waitUntil([&] { return windows.isViewable(*window); })) << said.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(tandrelProcessesOf(home.path()), 1);

    endProcess(first);
}

INSTANTIATE_TEST_SUITE_P(RunFolder, OneInstanceWhateverRunX11Test, ::testing::ValuesIn(runBreakages),
    [](const ::testing::TestParamInfo<RunBreakage> &info) { return std::string(info.param.name); });

// Without the lock and without a bus name of this home's Tandrel there is no
// telling whether one runs: the start says why and ends with status 1.
TEST(OneInstanceWhateverRunCannotTellX11Test, AStartThatCannotTellSaysWhyAndDoesNotRun)
{
    const auto linkToNothing = [](const QString &run) { QFile::link(QStringLiteral("missing-folder"), run); };
    QDBusConnection desktopBus = QDBusConnection::sessionBus();
    ASSERT_TRUE(desktopBus.isConnected());
    const QString desktopBusAddress = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    SingleInstanceIdentity anotherHome(QStringLiteral("/home/someone-else/.local/share/Tandrel/run"));

    struct Case
    {
        const char *owner;
        QString busAddress;
        std::function<void()> takeName;
        QString why;
    };
    const QList<Case> cases {
        { "no session bus", QStringLiteral("unix:path=/nonexistent/bus"), [] {},
            QStringLiteral("there is no session bus") },
        { "a program that does not say its home", desktopBusAddress, [&] {},
            QStringLiteral("does not say which home it serves") },
        { "another home's Tandrel", desktopBusAddress,
            [&] {
                desktopBus.registerObject(QString::fromLatin1(SingleInstanceIdentity::objectPath),
                    &anotherHome, QDBusConnection::ExportScriptableSlots);
            },
            QStringLiteral(
                "the Tandrel of another home (run folder /home/someone-else/.local/share/Tandrel/run)") },
    };
    ASSERT_TRUE(desktopBus.interface()->registerService(applicationId).value()
        == QDBusConnectionInterface::ServiceRegistered);
    for (const Case &item : cases) {
        SCOPED_TRACE(item.owner);
        item.takeName();
        BrokenHome home(linkToNothing, false);
        QProcess start;
        start.setProcessChannelMode(QProcess::MergedChannels);
        start.setProcessEnvironment(home.environment(item.busAddress));
        start.start(tandrelProgram(), {});
        // The events run meanwhile: this process answers for the name it holds.
        ASSERT_TRUE(waitUntil([&] { return start.state() == QProcess::NotRunning; }, 60000));
        const QString said = QString::fromUtf8(start.readAll());
        EXPECT_EQ(start.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_EQ(start.exitCode(), 1) << said.toStdString();
        EXPECT_TRUE(said.contains(item.why)) << said.toStdString();
        EXPECT_TRUE(said.contains(home.runFolder())) << said.toStdString();
        EXPECT_EQ(tandrelProcessesOf(home.path()), 0);
    }
    desktopBus.unregisterObject(QString::fromLatin1(SingleInstanceIdentity::objectPath));
    desktopBus.interface()->unregisterService(applicationId);
}
