#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tandrel::test {

// A private PulseAudio server for one test process: a null sink "test_sink"
// and a virtual microphone "test_mic" that hears whatever is played into the
// sink (or no input at all, when asked). start() points this process's PULSE_SERVER at it, so it must run
// before Qt first touches QMediaDevices (Qt does not look for servers again).
class PulseAudioServer
{
public:
    PulseAudioServer() = default;
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer &) = delete;
    PulseAudioServer &operator=(const PulseAudioServer &) = delete;

    enum class Microphone { present, absent };
    bool start(Microphone microphone = Microphone::present);
    // From the next start, the server also listens on this loopback TCP port.
    void listenOnTcp(quint16 port) { m_tcpPort = port; }
    // Qt keeps the first server it talked to for the life of the process, so a
    // second server in one process is not what Qt sees.
    static int startedInThisProcess();
    // The process's one server with a microphone, shared by the suites that need only that, so
    // that a whole-program run tests each of them rather than skipping all but the first: started
    // at the first ask, stopped as the application ends. Null when another server came first.
    static PulseAudioServer *ofThisProcess();
    void stop();
    // Ends the server as a crash would (SIGKILL, its socket left behind),
    // keeping its folder and this process's PULSE_SERVER; startAgain() starts
    // it again there, with the same sink and microphone.
    bool crash();
    bool startAgain();
    // Holds the server still, as a starved scheduler would (SIGSTOP), or lets it go on (SIGCONT).
    bool hold(bool held);

    // Plays a sound file into the sink and waits until it has been played,
    // keeping this thread's event loop running meanwhile.
    bool play(const QString &soundFile, int timeoutMs = 60000);
    // The same through any PulseAudio-speaking server the environment names.
    static bool playInto(const QProcessEnvironment &environment, const QString &soundFile, int timeoutMs);
    // Starts a 440 Hz tone sounding into the sink for ten minutes, without
    // waiting; it ends at stop(). False (error() says why) when it could not start.
    bool startTone();
    bool isToneSounding() const { return m_tone && m_tone->state() == QProcess::Running; }

    // pactl against this server; false when it fails. `output` gets what it printed.
    bool pactl(const QStringList &arguments, QString *output = nullptr);
    // The recording stream (source output) whose name begins with `namePrefix`,
    // as the server lists it, with the source it records from; index -1 when
    // none is listed, and count says how many matched.
    struct RecordingStream
    {
        int index = -1;
        QString source;
        int count = 0;
    };
    RecordingStream recordingStream(const QString &namePrefix);
    // Every source's name, monitors included.
    QStringList sources();

    const QString &error() const { return m_error; }
    QString log() const;
    QProcessEnvironment environment() const { return m_environment; }

private:
    bool fail(const QString &message);
    bool launchServer();
    bool runTool(const QString &program, const QStringList &arguments, int timeoutMs = 10000,
        QString *output = nullptr);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_script;
    quint16 m_tcpPort = 0;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_keepAlive;
    std::unique_ptr<QProcess> m_tone;
    QString m_error;
    QByteArray m_previousPulseServer;
    bool m_hadPulseServer = false;
    bool m_pulseServerSet = false;
};

} // namespace tandrel::test
