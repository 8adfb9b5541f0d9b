#include "Support/PulseAudioServer.h"

#include "Support/ProcessEnd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QThread>

#include <csignal>

namespace tandrel::test {
namespace {
int s_started = 0;
PulseAudioServer *s_shared = nullptr;

void stopTheShared()
{
    delete s_shared;
    s_shared = nullptr;
}
}

int PulseAudioServer::startedInThisProcess()
{
    return s_started;
}

PulseAudioServer *PulseAudioServer::ofThisProcess()
{
    if (!s_shared) {
        if (s_started > 0)
            return nullptr;
        s_shared = new PulseAudioServer;
        s_shared->start();
        qAddPostRoutine(stopTheShared);
    }
    return s_shared;
}

PulseAudioServer::~PulseAudioServer()
{
    stop();
}

bool PulseAudioServer::fail(const QString &message)
{
    m_error = message;
    if (m_dir)
        m_error += QStringLiteral("\n") + log();
    stop();
    return false;
}

QString PulseAudioServer::log() const
{
    if (!m_dir)
        return {};
    QFile file(m_dir->filePath(QStringLiteral("pa.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool PulseAudioServer::runTool(
    const QString &program, const QStringList &arguments, int timeoutMs, QString *output)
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

bool PulseAudioServer::pactl(const QStringList &arguments, QString *output)
{
    return runTool(QStringLiteral("pactl"), arguments, 10000, output);
}

QStringList PulseAudioServer::sources()
{
    QString listing;
    QStringList names;
    if (!pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources") }, &listing))
        return names;
    for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << line.section(QLatin1Char('\t'), 1, 1);
    return names;
}

PulseAudioServer::RecordingStream PulseAudioServer::recordingStream(const QString &namePrefix)
{
    RecordingStream found;
    QString listing;
    QString shortSources;
    if (!pactl({ QStringLiteral("list"), QStringLiteral("source-outputs") }, &listing)
        || !pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources") }, &shortSources))
        return found;
    QHash<QString, QString> sourceNames;
    for (const QString &line : shortSources.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        sourceNames.insert(line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 1, 1));
    int index = -1;
    QString source;
    for (const QString &raw : listing.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QStringLiteral("Source Output #"))) {
            index = line.mid(15).toInt();
            source.clear();
        } else if (line.startsWith(QStringLiteral("Source: "))) {
            source = sourceNames.value(line.mid(8).trimmed());
        } else if (line.startsWith(QStringLiteral("media.name = \"")) && index >= 0) {
            const QString name = line.mid(14).chopped(1);
            if (name.startsWith(namePrefix)) {
                ++found.count;
                found.index = index;
                found.source = source;
            }
        }
    }
    return found;
}

bool PulseAudioServer::start(Microphone microphone)
{
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tandrel-pulse-XXXXXX"));
    if (!m_dir->isValid())
        return fail(QStringLiteral("no temp folder"));
    const QString root = m_dir->path();
    const QString runtime = root + QStringLiteral("/run");
    const QString socket = runtime + QStringLiteral("/pulse/native");
    QDir().mkpath(runtime + QStringLiteral("/pulse"));
    QDir().mkpath(root + QStringLiteral("/home"));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(runtime + QStringLiteral("/pulse"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QFile script(root + QStringLiteral("/pa.pa"));
    if (!script.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("could not write pa.pa"));
    QString commands
        = QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                         "load-module module-null-sink sink_name=test_sink rate=48000 channels=2\n"
                         "set-default-sink test_sink\n")
              .arg(socket);
    if (m_tcpPort)
        commands += QStringLiteral(
            "load-module module-native-protocol-tcp port=%1 listen=127.0.0.1 auth-anonymous=1\n")
                        .arg(m_tcpPort);
    // Qt lists no monitor sources: without the remap source it sees no input.
    if (microphone == Microphone::present)
        commands += QStringLiteral(
            "load-module module-remap-source master=test_sink.monitor source_name=test_mic\n"
            "set-default-source test_mic\n");
    script.write(commands.toUtf8());
    script.close();

    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    m_environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    m_environment.remove(QStringLiteral("PULSE_SINK"));
    m_environment.remove(QStringLiteral("PULSE_SOURCE"));

    m_script = script.fileName();
    if (!launchServer())
        return false;

    m_hadPulseServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_previousPulseServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", m_environment.value(QStringLiteral("PULSE_SERVER")).toUtf8());
    m_pulseServerSet = true;
    ++s_started;
    return true;
}

bool PulseAudioServer::launchServer()
{
    const QString root = m_dir->path();
    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(m_environment);
    m_server->setStandardInputFile(QProcess::nullDevice());
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server->start(QStringLiteral("pulseaudio"),
        { QStringLiteral("-n"), QStringLiteral("-F"), m_script, QStringLiteral("--daemonize=no"),
            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
            QStringLiteral("--log-target=file:") + root + QStringLiteral("/pa.log") });
    if (!m_server->waitForStarted(10000))
        return fail(QStringLiteral("pulseaudio did not start"));

    QDeadlineTimer deadline(20000);
    while (!runTool(QStringLiteral("pactl"), { QStringLiteral("info") }, 5000)) {
        if (deadline.hasExpired() || m_server->state() != QProcess::Running)
            return fail(QStringLiteral("pulseaudio did not answer"));
        QThread::msleep(50); // clock: between looks, under the deadline above
    }

    // Without a client on the monitor the null sink renders in large blocks and
    // the first audio reaches the microphone late; a reader keeps it in small ones.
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
        runTool(QStringLiteral("pactl"),
            { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs") }, 5000,
            &outputs);
        if (!outputs.trimmed().isEmpty())
            break;
        if (deadline.hasExpired())
            return fail(QStringLiteral("the sink monitor reader did not connect"));
        QThread::msleep(50); // clock: between looks, under the deadline above
    }
    runTool(QStringLiteral("pactl"),
        { QStringLiteral("suspend-sink"), QStringLiteral("test_sink"), QStringLiteral("1") });
    runTool(QStringLiteral("pactl"),
        { QStringLiteral("suspend-sink"), QStringLiteral("test_sink"), QStringLiteral("0") });

    return true;
}

bool PulseAudioServer::hold(bool held)
{
    if (!m_server || m_server->state() != QProcess::Running)
        return false;
    return ::kill(pid_t(m_server->processId()), held ? SIGSTOP : SIGCONT) == 0;
}

bool PulseAudioServer::crash()
{
    if (m_keepAlive) {
        endProcess(*m_keepAlive);
        m_keepAlive.reset();
    }
    if (!m_server || m_server->state() == QProcess::NotRunning)
        return false;
    m_server->kill();
    const bool ended = endsWithin(*m_server, 10000);
    m_server.reset();
    return ended;
}

bool PulseAudioServer::startAgain()
{
    return m_dir && !m_server && launchServer();
}

bool PulseAudioServer::play(const QString &soundFile, int timeoutMs)
{
    return playInto(m_environment, soundFile, timeoutMs);
}

bool PulseAudioServer::playInto(const QProcessEnvironment &environment, const QString &soundFile, int timeoutMs)
{
    QProcess player;
    player.setProcessEnvironment(environment);
    player.setStandardInputFile(QProcess::nullDevice());
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(QStringLiteral("paplay"), { QStringLiteral("-d"), QStringLiteral("test_sink"), soundFile });
    if (!player.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (player.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            endProcess(player);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20); // clock: between looks, under the deadline above
        if (player.waitForFinished(10)) // clock: between looks, under the deadline above
            break;
    }
    return player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0;
}

bool PulseAudioServer::startTone()
{
    const QString tone = m_dir->filePath(QStringLiteral("tone.wav"));
    if (!runTool(QStringLiteral("sox"),
            { "-n", "-r", "48000", "-c", "2", tone, "synth", "600", "sine", "440", "vol", "0.5" }, 60000))
        return fail(QStringLiteral("sox could not make the tone"));
    m_tone = std::make_unique<QProcess>();
    m_tone->setProcessEnvironment(m_environment);
    m_tone->setStandardInputFile(QProcess::nullDevice());
    m_tone->start(QStringLiteral("paplay"), { QStringLiteral("-d"), QStringLiteral("test_sink"), tone });
    return m_tone->waitForStarted(10000) || fail(QStringLiteral("paplay did not start"));
}

void PulseAudioServer::stop()
{
    if (m_tone) {
        endProcess(*m_tone);
        m_tone.reset();
    }
    if (m_keepAlive) {
        m_keepAlive->terminate();
        if (!m_keepAlive->waitForFinished(5000)) {
            endProcess(*m_keepAlive);
        }
        m_keepAlive.reset();
    }
    if (m_server) {
        if (m_server->state() != QProcess::NotRunning) {
            runTool(QStringLiteral("pactl"), { QStringLiteral("exit") }, 5000);
            // clock: pactl exit asked the server to end; this is its grace before it is made to
            if (!m_server->waitForFinished(5000)) {
                m_server->terminate();
                if (!m_server->waitForFinished(5000)) {
                    endProcess(*m_server);
                }
            }
        }
        m_server.reset();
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
