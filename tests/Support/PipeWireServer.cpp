#include "Support/PipeWireServer.h"

#include "Support/ProcessEnd.h"
#include "Support/PulseAudioServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace tandrel::test {

PipeWireServer::~PipeWireServer()
{
    stop();
}

bool PipeWireServer::fail(const QString &message)
{
    m_error = message;
    if (m_dir)
        m_error += QStringLiteral("\n") + log();
    stop();
    return false;
}

QString PipeWireServer::log() const
{
    if (!m_dir)
        return {};
    QString text;
    for (const QString &name : { QStringLiteral("pipewire"), QStringLiteral("wireplumber"),
             QStringLiteral("pipewire-pulse") }) {
        QFile file(m_dir->filePath(name + QStringLiteral(".log")));
        if (file.open(QIODevice::ReadOnly))
            text += QStringLiteral("--- ") + name + QStringLiteral(":\n") + QString::fromUtf8(file.readAll().right(4000));
    }
    return text;
}

bool PipeWireServer::runTool(const QString &program, const QStringList &arguments, int timeoutMs, QString *output)
{
    QProcess tool;
    tool.setProcessEnvironment(m_environment);
    tool.setStandardInputFile(QProcess::nullDevice());
    // clock: runs a tool named by the caller; its end is the state waited for
    tool.start(program, arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        endProcess(tool);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(tool.readAllStandardOutput());
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool PipeWireServer::pactl(const QStringList &arguments, QString *output)
{
    return runTool(QStringLiteral("pactl"), arguments, 10000, output);
}

bool PipeWireServer::startDaemon(std::unique_ptr<QProcess> &process, const QString &program, const QString &logName)
{
    process = std::make_unique<QProcess>();
    process->setProcessEnvironment(m_environment);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(m_dir->filePath(logName + QStringLiteral(".log")), QIODevice::Append);
    process->setStandardErrorFile(m_dir->filePath(logName + QStringLiteral(".log")), QIODevice::Append);
    // clock: starts a daemon named by the caller; its socket or answer is the state waited for
    process->start(program, {});
    return process->waitForStarted(10000);
}

bool PipeWireServer::start(Microphone microphone)
{
    m_microphone = microphone;
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tandrel-pipewire-XXXXXX"));
    if (!m_dir->isValid())
        return fail(QStringLiteral("no temp folder"));
    const QString root = m_dir->path();
    const QString runtime = root + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QDir().mkpath(root + QStringLiteral("/home"));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + root + QStringLiteral("/bus"));
    m_environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + runtime + QStringLiteral("/pulse/native"));
    m_environment.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    m_environment.remove(QStringLiteral("PULSE_SINK"));
    m_environment.remove(QStringLiteral("PULSE_SOURCE"));
    // The daemons keep off the test's display.
    m_environment.remove(QStringLiteral("DISPLAY"));

    // The session manager finds its bus, and its devices, through the session bus.
    m_bus = std::make_unique<QProcess>();
    m_bus->setProcessEnvironment(m_environment);
    m_bus->setStandardInputFile(QProcess::nullDevice());
    m_bus->start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--address=unix:path=") + root + QStringLiteral("/bus") });
    if (!m_bus->waitForStarted(10000))
        return fail(QStringLiteral("dbus-daemon did not start"));
    QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(root + QStringLiteral("/bus"))) {
        if (deadline.hasExpired() || m_bus->state() != QProcess::Running)
            return fail(QStringLiteral("the session bus did not come up"));
        QThread::msleep(20); // clock: between looks, under the deadline above
    }
    if (!startDaemon(m_pipewire, QStringLiteral("pipewire"), QStringLiteral("pipewire")))
        return fail(QStringLiteral("pipewire did not start"));
    while (!QFileInfo::exists(runtime + QStringLiteral("/pipewire-0"))) {
        if (deadline.hasExpired() || m_pipewire->state() != QProcess::Running)
            return fail(QStringLiteral("pipewire did not open its socket"));
        QThread::msleep(20); // clock: between looks, under the deadline above
    }
    if (!startDaemon(m_sessionManager, QStringLiteral("wireplumber"), QStringLiteral("wireplumber")))
        return fail(QStringLiteral("wireplumber did not start"));
    if (!launchPulseServer())
        return false;

    m_hadPulseServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_previousPulseServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", m_environment.value(QStringLiteral("PULSE_SERVER")).toUtf8());
    m_pulseServerSet = true;
    return true;
}

bool PipeWireServer::launchPulseServer()
{
    if (!startDaemon(m_pulse, QStringLiteral("pipewire-pulse"), QStringLiteral("pipewire-pulse")))
        return fail(QStringLiteral("pipewire-pulse did not start"));
    QDeadlineTimer deadline(20000);
    while (!pactl({ QStringLiteral("info") })) {
        if (deadline.hasExpired() || m_pulse->state() != QProcess::Running)
            return fail(QStringLiteral("pipewire-pulse did not answer"));
        QThread::msleep(50); // clock: between looks, under the deadline above
    }
    // The devices live in pipewire-pulse: made again at each start.
    if (!pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=test_sink"),
            QStringLiteral("rate=48000"), QStringLiteral("channels=2") })
        || !pactl({ QStringLiteral("set-default-sink"), QStringLiteral("test_sink") }))
        return fail(QStringLiteral("the null sink could not be made"));
    if (m_microphone == Microphone::present
        && (!pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                QStringLiteral("master=test_sink.monitor"), QStringLiteral("source_name=test_mic") })
            || !pactl({ QStringLiteral("set-default-source"), QStringLiteral("test_mic") })))
        return fail(QStringLiteral("the virtual microphone could not be made"));
    // Until the session manager has linked the sink and its monitor, nothing
    // played reaches the microphone: a reader on the monitor shows when it has.
    m_keepAlive = std::make_unique<QProcess>();
    m_keepAlive->setProcessEnvironment(m_environment);
    m_keepAlive->setStandardInputFile(QProcess::nullDevice());
    m_keepAlive->setStandardOutputFile(QProcess::nullDevice());
    m_keepAlive->start(QStringLiteral("parec"),
        { QStringLiteral("-d"), QStringLiteral("test_sink.monitor"), QStringLiteral("--latency-msec=20"),
            QStringLiteral("--raw") });
    if (!m_keepAlive->waitForStarted(10000))
        return fail(QStringLiteral("parec did not start"));
    for (;;) {
        QString outputs;
        pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs") }, &outputs);
        if (!outputs.trimmed().isEmpty())
            break;
        if (deadline.hasExpired())
            return fail(QStringLiteral("the sink monitor reader did not connect"));
        QThread::msleep(50); // clock: between looks, under the deadline above
    }
    return true;
}

bool PipeWireServer::crash()
{
    if (m_keepAlive) {
        endProcess(*m_keepAlive);
        m_keepAlive.reset();
    }
    if (!m_pulse || m_pulse->state() == QProcess::NotRunning)
        return false;
    m_pulse->kill();
    const bool ended = endsWithin(*m_pulse, 10000);
    m_pulse.reset();
    return ended;
}

bool PipeWireServer::startAgain()
{
    return m_dir && !m_pulse && launchPulseServer();
}

bool PipeWireServer::play(const QString &soundFile, int timeoutMs)
{
    // pipewire-pulse speaks PulseAudio's protocol: the same player.
    return PulseAudioServer::playInto(m_environment, soundFile, timeoutMs);
}

void PipeWireServer::stop()
{
    // Each by its own pid, the clients first, the bus last.
    for (std::unique_ptr<QProcess> *process : { &m_keepAlive, &m_pulse, &m_sessionManager, &m_pipewire, &m_bus }) {
        if (*process) {
            endProcess(**process, true);
            process->reset();
        }
    }
    if (m_pulseServerSet) {
        if (m_hadPulseServer)
            qputenv("PULSE_SERVER", m_previousPulseServer);
        else
            qunsetenv("PULSE_SERVER");
        m_pulseServerSet = false;
    }
    m_dir.reset();
}

} // namespace tandrel::test
