#include "Browser/BrowserCompanionService.h"
#include "Browser/CompanionFraming.h"
#include "Core/TandrelJson.h"
#include "Support/HelperProcess.h"
#include "Support/ProcessEnd.h"
#include "Support/StoppedProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// However the relay ends (Tandrel dies or quits, or the browser ends the host
// with a signal) while the browser is inside a frame, the browser hears an
// answer for every frame it began, and the host's last log line says what it
// knows; a browser that reads nothing holds the host no longer than the stall
// limit. The real host, the real companion service in a process of its own.
namespace {

const QByteArray kHost = TANDREL_BINARY_DIR "/bin/tandrel-native-host";
const QByteArray kHello = R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})";
const QString kNoSession = QStringLiteral("no active browser capture session");

QByteArray frame(const QByteArray &body)
{
    const auto length = static_cast<std::uint32_t>(body.size());
    return QByteArray(reinterpret_cast<const char *>(&length), 4) + body;
}

// The message of each whole frame, "(refused) " before a refusal, and
// "(cut: N bytes)" for bytes left that make no whole frame.
QStringList messagesOf(QByteArray bytes)
{
    QStringList messages;
    while (bytes.size() >= 4) {
        std::uint32_t length = 0;
        std::memcpy(&length, bytes.constData(), 4);
        if (bytes.size() - 4 < static_cast<qsizetype>(length))
            break;
        const auto object = TandrelJson::decodeObject(bytes.mid(4, length)).value_or(QJsonObject());
        messages << (object.value("accepted").toBool(true) ? QString() : QStringLiteral("(refused) "))
                + object.value("message").toString();
        bytes.remove(0, 4 + length);
    }
    if (!bytes.isEmpty())
        messages << QStringLiteral("(cut: %1 bytes)").arg(bytes.size());
    return messages;
}

// The host started as a browser starts it, its three streams pipes of the
// test's own, so that the test decides when (and whether) its answers are read.
class RawHost
{
public:
    // `before`: what the browser wrote before the host started; `pendingSignal`:
    // a signal sent to the host before it could take any (blocked and sent
    // before exec, so it is pending when the host's code first runs);
    // `ignoredSignal`: one the parent set to be ignored, kept across exec.
    RawHost(const QString &home, int stdoutPipeSize = 0, const QByteArray &before = {}, int pendingSignal = 0,
        int ignoredSignal = 0)
    {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        if (stdoutPipeSize > 0)
            ::fcntl(out[1], F_SETPIPE_SZ, stdoutPipeSize);
        if (!before.isEmpty() && ::write(in[1], before.constData(), before.size()) != before.size())
            return;
        // Made before the fork: the child only calls what is safe there.
        std::vector<QByteArray> environment;
        for (char **variable = environ; *variable; ++variable) {
            if (std::strncmp(*variable, "HOME=", 5) != 0)
                environment.emplace_back(*variable);
        }
        environment.push_back("HOME=" + home.toUtf8());
        std::vector<char *> envp;
        for (QByteArray &variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        QByteArray program = kHost;
        QByteArray origin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
        char *argv[] = { program.data(), origin.data(), nullptr };
        m_pid = ::fork();
        if (m_pid == 0) {
            // As a browser starts its hosts: every disposition at its default
            // (the test program ignores SIGPIPE), but the one asked to be ignored.
            for (int signal = 1; signal < NSIG; ++signal)
                if (signal != SIGKILL && signal != SIGSTOP)
                    ::signal(signal, SIG_DFL);
            if (ignoredSignal != 0)
                ::signal(ignoredSignal, SIG_IGN);
            if (pendingSignal != 0) {
                sigset_t only;
                sigemptyset(&only);
                sigaddset(&only, pendingSignal);
                ::sigprocmask(SIG_BLOCK, &only, nullptr);
                ::kill(::getpid(), pendingSignal);
            }
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            // Nothing of the test's own (other cases' sockets) passes to the host.
            ::close_range(3, ~0U, 0);
            // exec: the host binary built beside the tests and its one word, no shell between
            // clock: the host runs until the test ends it or it ends by itself, the state each test waits for
            ::execve(program.constData(), argv, envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        m_in = in[1];
        m_out = out[0];
        m_err = err[0];
        ::fcntl(m_out, F_SETFL, O_NONBLOCK);
        ::fcntl(m_err, F_SETFL, O_NONBLOCK);
    }
    ~RawHost()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (const int fd : { m_in, m_out, m_err }) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    bool write(const QByteArray &bytes) const
    {
        return bytes.isEmpty() || ::write(m_in, bytes.constData(), bytes.size()) == bytes.size();
    }
    // Reads the host's answers until `count` whole ones came; false past the deadline.
    bool readAnswers(int count, int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        const auto whole = [this] {
            const QStringList messages = messagesOf(m_outBytes);
            return messages.size() - (messages.isEmpty() || !messages.last().startsWith("(cut:") ? 0 : 1);
        };
        while (whole() < count) {
            pollfd ready { m_out, POLLIN, 0 };
            // clock: a bound on the wait for the answers, the state waited for
            if (deadline.hasExpired() || ::poll(&ready, 1, static_cast<int>(deadline.remainingTime())) <= 0)
                return false;
            drain(m_out, m_outBytes);
        }
        return true;
    }
    // Waits for the host's end, reading its streams meanwhile (answers only
    // when `readingAnswers`); false when it ran on past the deadline.
    // clock: waits for the host's end, the state, under the deadline given
    bool endsWithin(int timeoutMs, bool readingAnswers = true)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = status;
                drain(m_out, m_outBytes);
                drain(m_err, m_errBytes);
                return true;
            }
            if (deadline.hasExpired())
                return false;
            pollfd ready[2] = { { m_err, POLLIN, 0 }, { readingAnswers ? m_out : -1, POLLIN, 0 } };
            // clock: a bound on each look; the host's end (its streams closing) is the state
            ::poll(ready, 2, 50);
            drain(m_err, m_errBytes);
            if (readingAnswers)
                drain(m_out, m_outBytes);
        }
    }
    std::optional<int> exitCode() const
    {
        return m_status && WIFEXITED(*m_status) ? std::optional<int>(WEXITSTATUS(*m_status)) : std::nullopt;
    }
    std::optional<int> endingSignal() const
    {
        return m_status && WIFSIGNALED(*m_status) ? std::optional<int>(WTERMSIG(*m_status)) : std::nullopt;
    }
    QStringList answers() const { return messagesOf(m_outBytes); }
    QByteArray log() const { return m_errBytes; }

private:
    static void drain(int fd, QByteArray &into)
    {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            into.append(buffer, n);
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    QByteArray m_outBytes;
    QByteArray m_errBytes;
    std::optional<int> m_status;
};

// The companion service in a process of its own, on COMPANION_SOCKET; a line
// on its standard input makes it quit as Tandrel quits (the application's
// quit, which tells every connection).
int quittableCompanionMain(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BrowserCompanionService service(qEnvironmentVariable("COMPANION_SOCKET"));
    service.start();
    if (service.state().kind != BrowserCompanionConnectionState::Kind::listening)
        return 2;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [] { QCoreApplication::quit(); });
    std::fputs("listening\n", stdout);
    std::fflush(stdout);
    // clock: the helper serves until the test ends it
    return application.exec();
}

TANDREL_TEST_HELPER("quittable-companion", quittableCompanionMain);

class Companion
{
public:
    explicit Companion(const QString &home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TANDREL_TEST_HELPER", "quittable-companion");
        environment.insert("COMPANION_SOCKET", home + "/.local/share/Tandrel/run/browser-companion.sock");
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {});
        QByteArray said;
        while (!said.contains("listening") && process.waitForReadyRead(20000))
            said += process.readAllStandardOutput();
        m_listening = said.contains("listening");
    }
    ~Companion() { tandrel::test::endProcess(process); }
    bool listening() const { return m_listening; }
    QProcess process;

private:
    bool m_listening = false;
};

// How the relay ends: Tandrel's side (killed, quitting), a signal to the host
// while it relays, while it waits to connect to a Tandrel whose queue is full,
// or before it could take any; or no Tandrel at all.
enum class Ending { tandrelKilled, tandrelQuits, hostSignalled, signalWhileConnecting, signalBeforeStart, noTandrel };

struct EndingCase
{
    Ending ending;
    int wholeBefore;
    QByteArray cut;
    // For the endings by a signal.
    int signal = 0;
};

const char *nameOf(Ending ending)
{
    switch (ending) {
    case Ending::tandrelKilled:
        return "Tandrel killed";
    case Ending::tandrelQuits:
        return "Tandrel quits";
    case Ending::hostSignalled:
        return "host signalled";
    case Ending::signalWhileConnecting:
        return "host signalled while connecting";
    case Ending::signalBeforeStart:
        return "host signalled before it started";
    case Ending::noTandrel:
        return "no Tandrel";
    }
    return "";
}

// The signals a host may be ended by, by the name its log gives: how a
// browser ends its hosts, and every other one whose default ends a process.
const std::vector<std::pair<int, QByteArray>> &endingSignals()
{
    static const std::vector<std::pair<int, QByteArray>> list = {
        { SIGTERM, "SIGTERM" },
        { SIGINT, "SIGINT" },
        { SIGHUP, "SIGHUP" },
        { SIGQUIT, "SIGQUIT" },
        { SIGUSR1, "SIGUSR1" },
        { SIGUSR2, "SIGUSR2" },
        { SIGPIPE, "SIGPIPE" },
        { SIGALRM, "SIGALRM" },
        { SIGXCPU, "SIGXCPU" },
        { SIGVTALRM, "SIGVTALRM" },
        { SIGRTMIN + 2, "SIGRTMIN+2" },
    };
    return list;
}

QByteArray signalName(int signal)
{
    for (const auto &[number, name] : endingSignals()) {
        if (number == signal)
            return name;
    }
    return "?";
}

// A listener whose queue is full: a connection to it waits until it gives up.
class FullListener
{
public:
    explicit FullListener(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address {};
        if (name.size() + 1 > static_cast<qsizetype>(sizeof address.sun_path))
            return;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), name.size() + 1);
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 0) != 0)
            return;
        for (int i = 0; i < 16; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
                ::close(fd);
                m_full = errno == EAGAIN;
                return;
            }
            m_queued.push_back(fd);
        }
    }
    ~FullListener()
    {
        for (const int fd : m_queued)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    bool full() const { return m_full; }

private:
    int m_listener = -1;
    std::vector<int> m_queued;
    bool m_full = false;
};

// Whether the host holds a socket open: it only has one while it connects or
// relays.
bool holdsASocket(pid_t pid)
{
    // Not before the host runs: until exec the child is a copy of the test.
    if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) != QFile::decodeName(kHost))
        return false;
    const QString folder = QStringLiteral("/proc/%1/fd/").arg(pid);
    for (const QString &fd : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[128] = {};
        const ssize_t n = ::readlink(QFile::encodeName(folder + fd).constData(), target, sizeof target - 1);
        if (n > 0 && std::strncmp(target, "socket:", 7) == 0)
            return true;
    }
    return false;
}

// The begun frame as the refusal describes it.
QString begunText(const QByteArray &cut)
{
    if (cut.size() < 4)
        return QStringLiteral("%1 of its header's 4 bytes came").arg(cut.size());
    std::uint32_t length = 0;
    std::memcpy(&length, cut.constData(), 4);
    return QStringLiteral("its header gives %1 bytes, of which %2 came").arg(length).arg(cut.size() - 4);
}

} // namespace

// A seeded walk over (ending × frames before × byte the browser's next frame
// stops at): Tandrel killed or quitting; the host ended by each signal whose
// default ends a process, while it relays, while it waits on a Tandrel whose
// queue is full, or before it could take any; or no Tandrel at all. The
// browser reads its answers, then one answer for each frame it had sent that
// nobody answered and one for the frame it had begun, and the host's log says
// why it ended: never "every frame answered" with a frame begun, never "could
// not connect" for a signal. Ended by a signal, the host ends by that signal.
TEST(NativeHostEndingsTest, EveryEndingAnswersTheFrameTheBrowserBegan)
{
    QTemporaryDir home(QStringLiteral("/tmp/tde-XXXXXX"));
    const QByteArray whole = frame(kHello);
    std::mt19937 random(77);
    std::vector<EndingCase> cases;
    const auto add = [&](Ending ending, int count, int signal, int fewestBefore) {
        for (int i = 0; i < count; ++i) {
            // The first of each ending begins nothing: the clean end stays clean.
            const qsizetype at = i == 0 ? 0 : std::uniform_int_distribution<qsizetype>(1, whole.size() - 1)(random);
            cases.push_back(
                { ending, std::uniform_int_distribution<int>(fewestBefore, 3)(random), whole.left(at), signal });
        }
    };
    // At least one answer first where Tandrel runs: it shows the host connected and its signals taken.
    add(Ending::tandrelKilled, 3, 0, 1);
    add(Ending::tandrelQuits, 3, 0, 1);
    for (const auto &[signal, name] : endingSignals()) {
        add(Ending::hostSignalled, signal == SIGTERM || signal == SIGINT || signal == SIGHUP ? 3 : 2, signal, 1);
        add(Ending::signalWhileConnecting, 1, signal, 0);
    }
    for (const int signal : { SIGTERM, SIGUSR1, SIGRTMIN + 2 })
        add(Ending::signalBeforeStart, 2, signal, 0);
    add(Ending::noTandrel, 3, 0, 0);
    // One service for the hosts that are signalled while relaying; one each,
    // in a home of its own, for those whose Tandrel ends. Every case runs at once.
    Companion shared(home.path());
    ASSERT_TRUE(shared.listening());
    struct Outcome
    {
        std::string failure;
        QStringList expected;
        QStringList answers;
        QByteArray expectedLog;
        QByteArray log;
        std::optional<int> expectedExit;
        std::optional<int> exitCode;
        std::optional<int> expectedSignal;
        std::optional<int> signal;
    };
    const auto failed = [](std::string why) {
        Outcome outcome;
        outcome.failure = std::move(why);
        return outcome;
    };
    // The log's account of the frame begun, as the host gives it.
    const auto begunLog = [](const QByteArray &cut) {
        return ", a frame of the browser's begun (" + QByteArray::number(std::min<qsizetype>(cut.size(), 4))
            + " header and " + QByteArray::number(std::max<qsizetype>(cut.size() - 4, 0)) + " body bytes)";
    };
    // What the browser hears when a signal ends the host: a refusal for each
    // frame left unanswered, and one for the frame it had begun.
    const auto refusedByEnding = [](Outcome &outcome, const QByteArray &name, int unanswered, const QByteArray &cut) {
        for (int i = 0; i < unanswered; ++i)
            outcome.expected << QStringLiteral("(refused) The native host was ended (%1) before Tandrel's answer "
                                               "came; the connection closes, send it again once the host runs")
                                    .arg(QString::fromLatin1(name));
        if (!cut.isEmpty())
            outcome.expected << QStringLiteral("(refused) frame refused: the native host was ended (%1) while it came: ")
                                    .arg(QString::fromLatin1(name))
                    + begunText(cut) + QStringLiteral("; the connection closes");
    };
    // How the host ended, and what it said on the way.
    const auto endOf = [&failed](RawHost &host, Outcome outcome) {
        if (!host.endsWithin(20000))
            return failed("the host ran on");
        outcome.answers = host.answers();
        outcome.log = host.log();
        outcome.exitCode = host.exitCode();
        outcome.signal = host.endingSignal();
        return outcome;
    };
    std::vector<std::future<Outcome>> runs;
    for (const EndingCase &one : cases) {
        runs.push_back(std::async(std::launch::async, [&home, &whole, &failed, &begunLog, &refusedByEnding, &endOf, one] {
            Outcome outcome;
            const bool tandrelEnds = one.ending == Ending::tandrelKilled || one.ending == Ending::tandrelQuits;
            const bool sharedHome = one.ending == Ending::hostSignalled || one.ending == Ending::signalBeforeStart;
            QTemporaryDir ownHome(QStringLiteral("/tmp/tde-XXXXXX"));
            const QString where = sharedHome ? home.path() : ownHome.path();
            const QString socketPath = where + QStringLiteral("/.local/share/Tandrel/run/browser-companion.sock");
            std::unique_ptr<Companion> own;
            if (tandrelEnds) {
                own = std::make_unique<Companion>(where);
                if (!own->listening())
                    return failed("the companion never listened");
            }
            std::unique_ptr<FullListener> full;
            if (one.ending == Ending::signalWhileConnecting) {
                full = std::make_unique<FullListener>(socketPath);
                if (!full->full())
                    return failed("the listener's queue never filled");
            }
            const QByteArray name = signalName(one.signal);
            // The frames the browser sends with nothing answered before them.
            const QByteArray unansweredFrames = QByteArray(whole).repeated(one.wholeBefore);
            if (one.ending == Ending::signalBeforeStart || one.ending == Ending::noTandrel) {
                RawHost host(where, 0, unansweredFrames + one.cut,
                    one.ending == Ending::signalBeforeStart ? one.signal : 0);
                if (!host.started())
                    return failed("the host never started");
                if (one.ending == Ending::noTandrel) {
                    const int begun = std::max(1, one.wholeBefore + (one.cut.isEmpty() ? 0 : 1));
                    outcome.expected = QStringList(
                        begun, QStringLiteral("(refused) Tandrel is not running or no browser capture session is active"));
                    outcome.expectedLog = "tandrel-native-host: could not connect to Tandrel socket at "
                        + QFile::encodeName(socketPath) + "\n";
                    outcome.expectedExit = 1;
                } else {
                    outcome.expectedLog = "tandrel-native-host: ended by " + name
                        + " before connecting to Tandrel with " + QByteArray::number(one.wholeBefore)
                        + (one.wholeBefore == 1 ? " frame" : " frames") + " unanswered"
                        + (one.cut.isEmpty() ? QByteArray() : begunLog(one.cut)) + "\n";
                    outcome.expectedSignal = one.signal;
                    refusedByEnding(outcome, name, one.wholeBefore, one.cut);
                }
                return endOf(host, outcome);
            }
            RawHost host(where);
            if (!host.started())
                return failed("the host never started");
            if (one.ending == Ending::signalWhileConnecting) {
                if (!host.write(unansweredFrames + one.cut))
                    return failed("the host took nothing");
                // The state: the host holds the socket it waits to connect.
                const QDeadlineTimer deadline(20000);
                while (!holdsASocket(host.pid())) {
                    if (deadline.hasExpired())
                        return failed("the host never began to connect");
                    // clock: a pause between two looks, under the deadline; the socket held is the state
                    ::poll(nullptr, 0, 2);
                }
                ::kill(host.pid(), one.signal);
                outcome.expectedLog = "tandrel-native-host: ended by " + name + " while connecting to Tandrel with "
                    + QByteArray::number(one.wholeBefore) + (one.wholeBefore == 1 ? " frame" : " frames")
                    + " unanswered" + (one.cut.isEmpty() ? QByteArray() : begunLog(one.cut)) + "\n";
                refusedByEnding(outcome, name, one.wholeBefore, one.cut);
                outcome.expectedSignal = one.signal;
                return endOf(host, outcome);
            }
            if (!host.write(unansweredFrames))
                return failed("the host took nothing");
            if (!host.readAnswers(one.wholeBefore))
                return failed("no answers: " + host.log().toStdString());
            if (!host.write(one.cut))
                return failed("the host took no cut frame");
            outcome.expected = QStringList(one.wholeBefore, kNoSession);
            if (tandrelEnds) {
                if (one.ending == Ending::tandrelKilled) {
                    ::kill(static_cast<pid_t>(own->process.processId()), SIGKILL);
                } else {
                    own->process.write("quit\n");
                    if (!own->process.waitForBytesWritten(10000))
                        return failed("the companion was never told to quit");
                    outcome.expected << QStringLiteral("(refused) ") + CompanionFraming::quittingRefusal();
                }
                if (one.cut.isEmpty()) {
                    outcome.expectedLog
                        = "tandrel-native-host: Tandrel's side closed the connection with every frame answered\n";
                } else {
                    outcome.expected << QStringLiteral("(refused) frame refused: Tandrel's side closed while it came: ")
                            + begunText(one.cut)
                            + QStringLiteral("; the connection closes, send it again once Tandrel runs");
                    outcome.expectedLog
                        = "tandrel-native-host: Tandrel's side closed while the browser was sending a frame ("
                        + QByteArray::number(std::min<qsizetype>(one.cut.size(), 4)) + " header and "
                        + QByteArray::number(std::max<qsizetype>(one.cut.size() - 4, 0)) + " body bytes of the next)\n";
                }
                outcome.expectedExit = one.cut.isEmpty() ? 0 : 1;
            } else {
                ::kill(host.pid(), one.signal);
                outcome.expectedLog = "tandrel-native-host: ended by " + name + " with 0 frames unanswered";
                if (!one.cut.isEmpty())
                    outcome.expectedLog += begunLog(one.cut);
                refusedByEnding(outcome, name, 0, one.cut);
                outcome.expectedLog += "\n";
                outcome.expectedSignal = one.signal;
            }
            return endOf(host, outcome);
        }));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const EndingCase &one = cases[i];
        SCOPED_TRACE(std::string(nameOf(one.ending)) + " " + signalName(one.signal).toStdString() + ", "
            + std::to_string(one.wholeBefore) + " frames before, then " + std::to_string(one.cut.size()) + " bytes");
        const Outcome outcome = runs[i].get();
        ASSERT_EQ(outcome.failure, "");
        EXPECT_EQ(outcome.answers.join('\n').toStdString(), outcome.expected.join('\n').toStdString());
        EXPECT_EQ(outcome.log.toStdString(), outcome.expectedLog.toStdString());
        EXPECT_EQ(outcome.exitCode, outcome.expectedExit);
        EXPECT_EQ(outcome.signal, outcome.expectedSignal);
    }
}

// A signal while Tandrel owes an answer (stopped, SIGSTOP): the browser hears
// that the host was ended before it came, and the log says so.
TEST(NativeHostEndingsTest, ASignalAnswersWhatTandrelStillOwes)
{
    QTemporaryDir home(QStringLiteral("/tmp/tde-XXXXXX"));
    Companion tandrel(home.path());
    ASSERT_TRUE(tandrel.listening());
    RawHost host(home.path());
    ASSERT_TRUE(host.write(frame(kHello)));
    ASSERT_TRUE(host.readAnswers(1));
    ASSERT_TRUE(tandrel::test::stopProcess(static_cast<pid_t>(tandrel.process.processId())));
    ASSERT_TRUE(host.write(frame(kHello)));
    // Passed on or still in the pipe, it is owed either way.
    ::kill(host.pid(), SIGTERM);
    ASSERT_TRUE(host.endsWithin(20000));
    ::kill(static_cast<pid_t>(tandrel.process.processId()), SIGCONT);
    EXPECT_EQ(host.endingSignal(), SIGTERM);
    EXPECT_EQ(host.answers().join('\n').toStdString(),
        (kNoSession
            + "\n(refused) The native host was ended (SIGTERM) before Tandrel's answer came; the connection closes, "
              "send it again once the host runs")
            .toStdString());
    EXPECT_EQ(host.log().toStdString(), "tandrel-native-host: ended by SIGTERM with 1 frame unanswered\n");
}

// A signal its parent set to be ignored (nohup) stays ignored: the host
// answers on, and the next signal that is not ignored is the one it ends by.
TEST(NativeHostEndingsTest, ASignalTheParentIgnoredStaysIgnored)
{
    QTemporaryDir home(QStringLiteral("/tmp/tde-XXXXXX"));
    Companion tandrel(home.path());
    ASSERT_TRUE(tandrel.listening());
    for (const int ignored : { SIGHUP, SIGTERM }) {
        const int ending = ignored == SIGHUP ? SIGTERM : SIGINT;
        RawHost host(home.path(), 0, {}, 0, ignored);
        ASSERT_TRUE(host.write(frame(kHello)));
        ASSERT_TRUE(host.readAnswers(1));
        ::kill(host.pid(), ignored);
        ASSERT_TRUE(host.write(frame(kHello)));
        ASSERT_TRUE(host.readAnswers(2)) << "the host ended by " << signalName(ignored).constData();
        ::kill(host.pid(), ending);
        ASSERT_TRUE(host.endsWithin(20000));
        EXPECT_EQ(host.endingSignal(), ending) << signalName(ignored).constData();
    }
}

// A browser that reads nothing of the host's answers holds it no longer than
// the stall limit: the host says so and exits with 1.
TEST(NativeHostEndingsTest, ABrowserThatReadsNothingHoldsTheHostNoLongerThanTheStall)
{
    QTemporaryDir home(QStringLiteral("/tmp/tde-XXXXXX"));
    Companion tandrel(home.path());
    ASSERT_TRUE(tandrel.listening());
    // The smallest pipe: a few dozen answers fill it.
    RawHost host(home.path(), 4096);
    ASSERT_TRUE(host.write(QByteArray(frame(kHello)).repeated(200)));
    ASSERT_TRUE(host.endsWithin(40000, false)) << "the host waited on the browser past the stall limit";
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_EQ(host.log().toStdString(),
        "tandrel-native-host: the browser read nothing of Tandrel's answers for 10 seconds; the relay ends\n");
}
