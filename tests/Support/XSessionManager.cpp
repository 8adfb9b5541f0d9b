#include "Support/XSessionManager.h"

#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QSet>

#include <csignal>
#include <optional>

namespace tandrel::test {
namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Visible windows by id, with their geometry as xdotool reports it.
QSet<QString> visibleWindows()
{
    const QString ids = xdotool(
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QString() });
    const QStringList list = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Geometry> geometryOf(const QString &window)
{
    const QString shell = xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window });
    Geometry g;
    int found = 0;
    for (const QString &line : shell.split(QLatin1Char('\n'))) {
        const QStringList pair = line.split(QLatin1Char('='));
        if (pair.size() != 2)
            continue;
        const int value = pair.at(1).toInt();
        if (pair.at(0) == QStringLiteral("X"))
            g.x = value, ++found;
        else if (pair.at(0) == QStringLiteral("Y"))
            g.y = value, ++found;
        else if (pair.at(0) == QStringLiteral("WIDTH"))
            g.width = value, ++found;
        else if (pair.at(0) == QStringLiteral("HEIGHT"))
            g.height = value, ++found;
    }
    if (found != 4)
        return std::nullopt;
    return g;
}

} // namespace

XSessionManager::~XSessionManager()
{
    if (m_joined) {
        const auto restore = [](const char *name, const QByteArray &value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        restore("SESSION_MANAGER", m_previousEnvironment.first);
        restore("ICEAUTHORITY", m_previousEnvironment.second);
    }
    if (m_xsm && m_xsm->state() != QProcess::NotRunning) {
        endProcess(*m_xsm);
    }
    // The start-up list's client is no session member: xsm leaves it running.
    if (const int reporter = readAll(m_reporterPidFile).toInt(); reporter > 1)
        ::kill(pid_t(reporter), SIGKILL);
}

QString XSessionManager::authorityFile() const
{
    return m_home->filePath(QStringLiteral(".ICEauthority"));
}

bool XSessionManager::fail(const QString &message)
{
    m_error = message;
    return false;
}

bool XSessionManager::start()
{
    m_home = std::make_unique<QTemporaryDir>();
    if (!m_home->isValid())
        return fail(QStringLiteral("no temp folder"));
    // The start-up list: one client that only reports the session's address
    // and its own pid, then waits to be ended. A script of its own, so that
    // "$$" is the pid that becomes the wait: xsm runs each line through a
    // shell, which would expand it to its own pid on a line of the list.
    const QString addressFile = m_home->filePath(QStringLiteral("address"));
    m_reporterPidFile = m_home->filePath(QStringLiteral("reporter.pid"));
    const QString reporter = m_home->filePath(QStringLiteral("reporter"));
    QFile script(reporter);
    if (!script.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write the reporter"));
    // Bounded by a test's own time limit, should the test die before it ends the reporter.
    // clock: the reporter runs until the session manager's owner ends it
    script.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(m_reporterPidFile)
        + "'\necho \"$SESSION_MANAGER\" > '" + QFile::encodeName(addressFile) + "'\nexec sleep 300\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile startup(m_home->filePath(QStringLiteral(".xsmstartup")));
    if (!startup.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write .xsmstartup"));
    startup.write("'" + QFile::encodeName(reporter) + "'\n");
    startup.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    environment.insert(QStringLiteral("HOME"), m_home->path());
    // Named outright: libICE otherwise prefers $XDG_RUNTIME_DIR/ICEauthority,
    // which the desktop shares with every other test.
    environment.insert(QStringLiteral("ICEAUTHORITY"), authorityFile());
    m_xsm = std::make_unique<QProcess>();
    m_xsm->setProcessEnvironment(environment);
    m_xsm->setWorkingDirectory(m_home->path());
    m_xsm->setProcessChannelMode(QProcess::MergedChannels);
    m_xsm->start(QStringLiteral("xsm"), {});
    if (!m_xsm->waitForStarted(10000))
        return fail(QStringLiteral("xsm did not start (is x11-session-utils installed?)"));
    if (!waitUntil([&] { return !readAll(addressFile).isEmpty(); }, 20000))
        return fail(QStringLiteral("xsm's session did not start: ") + QString::fromUtf8(m_xsm->readAll()));
    m_address = readAll(addressFile);
    // Its window is up once the session runs.
    if (!waitUntil([] { return !xdotool({ "search", "--onlyvisible", "--name", "^xsm" }).isEmpty(); }, 20000))
        return fail(QStringLiteral("xsm's window did not show"));
    return true;
}

void XSessionManager::joinChildren()
{
    if (!m_joined) {
        m_previousEnvironment = { qgetenv("SESSION_MANAGER"), qgetenv("ICEAUTHORITY") };
        m_joined = true;
    }
    qputenv("SESSION_MANAGER", m_address.toLocal8Bit());
    qputenv("ICEAUTHORITY", QFile::encodeName(authorityFile()));
}

const char *XSessionManager::describe(Logout how)
{
    return how == Logout::immediately ? "xsm's Shutdown › Immediately"
                                      : "xsm ended by SIGTERM (save request, then die)";
}

bool XSessionManager::logOut(Logout how)
{
    return how == Logout::immediately ? shutDownImmediately() : shutDownBySignal();
}

bool XSessionManager::shutDownImmediately()
{
    const QString window
        = xdotool({ "search", "--onlyvisible", "--name", "^xsm" }).section(QLatin1Char('\n'), 0, 0);
    const auto main = geometryOf(window);
    if (!main)
        return fail(QStringLiteral("xsm's window has no geometry"));
    // On top first: whatever covers it would take the click.
    xdotool({ "windowraise", window });
    xdotool({ "windowactivate", "--sync", window });
    // Its four buttons sit two by two: Shutdown is the lower right one, a menu
    // button whose menu shows while the button is held.
    // Pointed at through the window itself: the place xdotool reports for a
    // framed window is off by the frame.
    const QSet<QString> before = visibleWindows();
    xdotool({ "mousemove", "--window", window, QString::number(main->width * 69 / 100),
        QString::number(main->height * 76 / 100), "mousedown", "1" });
    QString menu;
    if (!waitUntil(
        [&] {
            for (const QString &id : visibleWindows() - before) {
                const auto g = geometryOf(id);
                if (g && g->y >= main->y && g->height > 20 && g->height < 200)
                    menu = id;
            }
            return !menu.isEmpty();
        },
        5000))
        return fail(QStringLiteral("xsm's Shutdown menu did not open"));
    // "With Checkpoint" above, "Immediately" below: released on the second.
    const auto items = geometryOf(menu);
    // The menu has no frame, so its place is true.
    if (!items)
        return fail(QStringLiteral("xsm's Shutdown menu did not open"));
    xdotool({ "mousemove", QString::number(items->x + items->width / 2),
        QString::number(items->y + items->height * 3 / 4), "mouseup", "1" });
    return true;
}

bool XSessionManager::crash()
{
    if (!m_xsm || m_xsm->state() != QProcess::Running)
        return fail(QStringLiteral("xsm is not running"));
    if (::kill(pid_t(m_xsm->processId()), SIGKILL) != 0)
        return fail(QStringLiteral("xsm could not be killed"));
    if (!m_xsm->waitForFinished(10000))
        return fail(QStringLiteral("xsm did not end at SIGKILL"));
    return true;
}

bool XSessionManager::shutDownBySignal()
{
    if (!m_xsm || m_xsm->state() != QProcess::Running)
        return fail(QStringLiteral("xsm is not running"));
    return ::kill(pid_t(m_xsm->processId()), SIGTERM) == 0;
}

} // namespace tandrel::test
