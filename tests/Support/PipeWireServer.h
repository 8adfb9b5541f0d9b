#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tandrel::test {

// A private PipeWire for one test process, as Debian 12 runs it for a desktop
// user: pipewire, its session manager wireplumber on a private session bus,
// and pipewire-pulse, the PulseAudio protocol server Qt talks to. The same
// devices as PulseAudioServer's: a null sink "test_sink" and, when asked, a
// virtual microphone "test_mic" that hears what is played into it. start()
// points this process's PULSE_SERVER at pipewire-pulse, so it must run before
// Qt first touches QMediaDevices.
class PipeWireServer
{
public:
    enum class Microphone { present, absent };

    PipeWireServer() = default;
    ~PipeWireServer();
    PipeWireServer(const PipeWireServer &) = delete;
    PipeWireServer &operator=(const PipeWireServer &) = delete;

    bool start(Microphone microphone = Microphone::present);
    void stop();
    // Ends pipewire-pulse as a crash would (SIGKILL); PipeWire itself goes on.
    // startAgain() starts it again with the same sink and microphone.
    bool crash();
    bool startAgain();
    // Plays a sound file into the sink and waits until it has been played,
    // keeping this thread's event loop running meanwhile.
    bool play(const QString &soundFile, int timeoutMs = 60000);
    // pactl against this server; true when it succeeded, its output in `output`.
    bool pactl(const QStringList &arguments, QString *output = nullptr);

    const QString &error() const { return m_error; }
    QString log() const;
    QProcessEnvironment environment() const { return m_environment; }

private:
    bool fail(const QString &message);
    bool startDaemon(std::unique_ptr<QProcess> &process, const QString &program, const QString &logName);
    bool launchPulseServer();
    bool runTool(const QString &program, const QStringList &arguments, int timeoutMs = 10000,
        QString *output = nullptr);

    std::unique_ptr<QTemporaryDir> m_dir;
    Microphone m_microphone = Microphone::present;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_pipewire;
    std::unique_ptr<QProcess> m_sessionManager;
    std::unique_ptr<QProcess> m_pulse;
    std::unique_ptr<QProcess> m_keepAlive;
    QString m_error;
    QByteArray m_previousPulseServer;
    bool m_hadPulseServer = false;
    bool m_pulseServerSet = false;
};

} // namespace tandrel::test
