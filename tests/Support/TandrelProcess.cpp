#include "Support/TandrelProcess.h"
#include "Support/ProcessEnd.h"

#include "Support/AccessibleElementLocator.h"
#include "Support/Capture/WaitUntil.h"

namespace tandrel::test {

TandrelProcess::TandrelProcess(const QString &home)
    : m_home(home)
{
}

TandrelProcess::~TandrelProcess()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        endProcess(*m_process);
    }
}

void TandrelProcess::launch()
{
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("TANDREL_BYPASS_PERMISSIONS_GATE"), QStringLiteral("1"));
    environment.remove(QStringLiteral("TANDREL_CAPTURE_BACKEND"));
    environment.insert(m_environment);
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    if (!m_logFile.isEmpty()) {
        m_process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_process->setStandardErrorFile(m_logFile, QIODevice::Append);
    }
    m_process->start(QStringLiteral(TANDREL_BINARY_DIR "/bin/Tandrel"), {});
}

bool TandrelProcess::launchProgram()
{
    launch();
    return m_process->waitForStarted(10000);
}

bool TandrelProcess::waitUntilReady()
{
    return waitUntil(
        [&] {
            return locateAccessible(pid(), QStringLiteral("menu item"), QStringLiteral("Capture"))
                .has_value();
        },
        30000);
}

std::optional<int> TandrelProcess::runToEnd(int timeoutMs)
{
    launch();
    if (!waitForEnd(timeoutMs) || m_process->exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_process->exitCode();
}

bool TandrelProcess::waitForEnd(int timeoutMs)
{
    return m_process && endsWithin(*m_process, timeoutMs);
}

bool TandrelProcess::click(const QString &roleName, const QString &name)
{
    const auto point = locateAccessible(pid(), roleName, name);
    return point && clickAt(*point);
}

bool TandrelProcess::clickAt(const std::pair<QString, QString> &point) const
{
    return xdotool({ QStringLiteral("mousemove"), point.first, point.second, QStringLiteral("click"),
               QStringLiteral("1") })
        == 0;
}

int TandrelProcess::xdotool(const QStringList &arguments) const
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (m_environment.contains(QStringLiteral("DISPLAY")))
        environment.insert(QStringLiteral("DISPLAY"), m_environment.value(QStringLiteral("DISPLAY")));
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!endsWithin(xdotool, 30000)) {
        endProcess(xdotool);
        return -1;
    }
    return xdotool.exitStatus() == QProcess::NormalExit ? xdotool.exitCode() : -1;
}

} // namespace tandrel::test
