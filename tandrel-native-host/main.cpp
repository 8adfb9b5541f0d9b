// tandrel-native-host: started by a Chromium-family browser through native
// messaging. Relays length-prefixed frames unchanged between the browser's
// standard streams and Tandrel's Unix socket. Links nothing of Tandrel.
// It speaks only to its own user's Tandrel: the run folder and the socket must
// be the user's own and no symbolic link, and the program listening must run as
// the user, since whatever the extension sends passes through here.
// One thread polls both inputs: a hand-off between threads cost more than the
// relaying itself for small frames. For the same reason it polls without
// sleeping for a moment after relaying.
// Every wait, on Tandrel or on the browser, is bounded by the stall limit, and
// every signal that would end the host (SIGTERM, SIGINT and SIGHUP are how a
// browser ends its hosts) is taken only inside those waits, connecting
// included: the host says why it ends and answers what it owes where it can
// without waiting, then ends by that signal.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t kMaxFrameLength = 16777216;
constexpr const char *kSocketName = "browser-companion.sock";
constexpr const char *kRunSubpath = ".local/share/Tandrel/run";
constexpr const char *kNotRunningMessage = "Tandrel is not running or no browser capture session is active";
constexpr const char *kRefusedMessage = "The Tandrel socket was refused: it is not this user's own";
// After relaying, both inputs are polled without sleeping for this long: an
// answer from Tandrel, or the browser's next frame after one, usually comes
// within a few tens of microseconds, and waking from sleep costs about as much
// as relaying the frame. Short and only after activity, so an idle host costs
// no processor time.
constexpr auto kPollAfterRelaying = std::chrono::microseconds(100);
// A frame the browser begins and then sends nothing of for this long is
// answered and the relay ends, as Tandrel does with a peer that stalls. Every
// wait on Tandrel has the same bound: to connect, to take a frame, to answer.
constexpr auto kStallSeconds = std::chrono::seconds(10);

using Clock = std::chrono::steady_clock;

int gStdinFd = STDIN_FILENO;
int gStdoutFd = STDOUT_FILENO;
// Whether writes to the browser return at once when its pipe is full (a pipe
// or socket of the host's own), so that they can be bounded.
bool gStdoutNonBlocking = false;
bool gStdoutIsSocket = false;
// Bytes of a frame toward the browser that were begun and not finished: its
// stream cannot take another frame after them.
bool gBrowserStreamCut = false;
// The ending signal received, 0 until then. Every signal whose default
// would end the host is blocked from before main (so one that comes before
// the handlers is kept, not lost) and taken only inside the host's waits, so
// it is seen before the next wait begins.
volatile std::sig_atomic_t gEndingSignal = 0;
sigset_t gEndingSignals;
// The mask inherited, without the ending signals: the mask inside the waits.
sigset_t gWaitMask;

// Every catchable signal whose default action ends the process.
sigset_t endingSignals()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : { SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
             SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
             SIGSYS })
        sigaddset(&ending, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&ending, signal);
    return ending;
}

// Before main and before any constructor of the program's own: nothing that
// arrives while the host sets up is lost. A fault's signal (SIGSEGV and its
// kind) is still delivered by the kernel while blocked, by its default.
__attribute__((constructor(101))) void blockEndingSignalsAtStart()
{
    gEndingSignals = endingSignals();
    // A signal the parent set to be ignored (nohup, a browser's ignore kept
    // across exec) stays ignored: it is neither blocked nor taken.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction inherited
        {
        };
        if (sigismember(&gEndingSignals, signal) == 1 && ::sigaction(signal, nullptr, &inherited) == 0
            && inherited.sa_handler == SIG_IGN)
            sigdelset(&gEndingSignals, signal);
    }
    ::sigprocmask(SIG_BLOCK, &gEndingSignals, &gWaitMask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&gEndingSignals, signal) == 1)
            sigdelset(&gWaitMask, signal);
    }
}

void noteEndingSignal(int signal)
{
    gEndingSignal = signal;
}

void takeEndingSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = noteEndingSignal;
    sigfillset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&gEndingSignals, signal) == 1)
            ::sigaction(signal, &action, nullptr);
    }
}

// An ending signal that came while none was waited for (before the handlers,
// or between waits), taken now without waiting.
bool takePendingEndingSignal()
{
    if (gEndingSignal != 0)
        return true;
    const timespec now {};
    const int signal = ::sigtimedwait(&gEndingSignals, nullptr, &now);
    if (signal > 0)
        gEndingSignal = signal;
    return gEndingSignal != 0;
}

// A write to a pipe nobody reads raises SIGPIPE at the host itself: the
// write's error says it, so that signal is not taken for one sent to end it.
void forgetOwnBrokenPipe()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now {};
    while (::sigtimedwait(&pipe, nullptr, &now) > 0) {
    }
}

std::string signalName(int signal)
{
    if (signal >= SIGRTMIN && signal <= SIGRTMAX)
        return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    if (const char *abbreviation = ::sigabbrev_np(signal))
        return std::string("SIG") + abbreviation;
    return "signal " + std::to_string(signal);
}

// Ends the process by `signal` itself, as it would have ended without a handler.
[[noreturn]] void endBy(int signal)
{
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::raise(signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    // Not reached: the signal's default ends the process once unblocked.
    std::_Exit(128 + signal);
}

enum class WaitEnd { ready, stalled, signalled };

// Polls until one of `fds` is ready, `deadline` passes (stalled) or an ending
// signal comes; a deadline of max() waits without bound.
WaitEnd waitUntil(pollfd *fds, nfds_t count, Clock::time_point deadline)
{
    for (;;) {
        if (gEndingSignal != 0)
            return WaitEnd::signalled;
        timespec timeout {};
        timespec *bounded = nullptr;
        if (deadline != Clock::time_point::max()) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return WaitEnd::stalled;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
            bounded = &timeout;
        }
        const int ready = ::ppoll(fds, count, bounded, &gWaitMask);
        if (ready < 0 && errno == EINTR)
            continue;
        // An error of poll itself is left for the read or write to report.
        if (ready != 0)
            return WaitEnd::ready;
    }
}

// The run folder, without a trailing slash.
std::string makeRunFolder()
{
    std::string home;
    if (const char *env = std::getenv("HOME")) {
        home = env; // even when empty: the same rule as the application's
    } else if (const passwd *entry = ::getpwuid(::getuid())) {
        home = entry->pw_dir ? entry->pw_dir : "";
    }
    return home + "/" + kRunSubpath;
}

void log(const std::string &message)
{
    const std::string line = "tandrel-native-host: " + message + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0 && errno == EPIPE)
        forgetOwnBrokenPipe();
}

enum class WriteEnd { written, failed, stalled, signalled };

// Writes everything, waiting for room no longer than the stall limit since the
// last byte taken (`patience` shorter where the host must not wait): sockets
// with MSG_DONTWAIT and MSG_NOSIGNAL, the browser's pipe made non-blocking at
// start; other descriptors rely on SIGPIPE being ignored. `error` says why a
// write failed.
WriteEnd writeAll(int fd, const char *data, std::size_t size, bool isSocket, bool nonBlocking, int &error,
    std::size_t &written, Clock::duration patience = kStallSeconds)
{
    written = 0;
    auto tookAt = Clock::now();
    while (written < size) {
        if (!nonBlocking && !isSocket) {
            // Room is waited for first: the write itself may not return early.
            pollfd room { fd, POLLOUT, 0 };
            const WaitEnd waited = waitUntil(&room, 1, tookAt + patience);
            if (waited != WaitEnd::ready)
                return waited == WaitEnd::stalled ? WriteEnd::stalled : WriteEnd::signalled;
        }
        const ssize_t n = isSocket ? ::send(fd, data + written, size - written, MSG_NOSIGNAL | MSG_DONTWAIT)
                                   : ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room { fd, POLLOUT, 0 };
            const WaitEnd waited = waitUntil(&room, 1, tookAt + patience);
            if (waited != WaitEnd::ready) {
                error = EAGAIN;
                return waited == WaitEnd::stalled ? WriteEnd::stalled : WriteEnd::signalled;
            }
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : EPIPE;
            if (error == EPIPE && !isSocket)
                forgetOwnBrokenPipe();
            return WriteEnd::failed;
        }
        written += static_cast<std::size_t>(n);
        tookAt = Clock::now();
    }
    return WriteEnd::written;
}

// Toward the browser: a write left unfinished cuts its stream.
WriteEnd writeToBrowser(const char *data, std::size_t size, int &error, Clock::duration patience = kStallSeconds)
{
    if (gBrowserStreamCut) {
        error = EPIPE;
        return WriteEnd::failed;
    }
    std::size_t written = 0;
    const WriteEnd end
        = writeAll(gStdoutFd, data, size, gStdoutIsSocket, gStdoutNonBlocking, error, written, patience);
    if (end != WriteEnd::written && written > 0)
        gBrowserStreamCut = true;
    return end;
}

std::uint32_t frameLength(const char *header)
{
    std::uint32_t length = 0;
    std::memcpy(&length, header, sizeof length);
    return length;
}

// Relays whole frames from one descriptor to another through one buffer. Each read
// takes what is there, so a small frame costs one read, and frames that arrived
// together leave in one write; a frame is written only once it is whole.
class FrameRelay
{
public:
    enum class End { input, oversized, output };
    // Why the last read gave nothing: 0 at the end of the input, else its error.
    int inputError = 0;
    // Whole frames written so far.
    std::uint64_t framesPassed = 0;
    // Whole frames taken from the input, written or not.
    std::uint64_t framesTaken = 0;
    // How the last write ended, when it did not write everything.
    WriteEnd outputEnd = WriteEnd::written;

    FrameRelay(int from, int to, bool toSocket)
        : m_from(from)
        , m_to(to)
        , m_toSocket(toSocket)
    {
    }

    // Reads what the input holds once and writes every frame that is then whole.
    // Returns how the relay ended, or nothing while it goes on; for an oversized
    // frame, `oversizedLength` holds its length.
    std::optional<End> pump(std::uint32_t &oversizedLength)
    {
        if (buffered() >= kHeaderSize)
            makeRoom(kHeaderSize + frameLength(m_buffer.get() + m_start));
        else
            makeRoom(kHeaderSize);
        if (!fill())
            return End::input;
        std::uint64_t frames = 0;
        const std::size_t whole = wholeFrameBytes(frames);
        if (whole > 0) {
            framesTaken += frames;
            int error = 0;
            std::size_t written = 0;
            outputEnd = m_toSocket ? writeAll(m_to, m_buffer.get() + m_start, whole, true, true, error, written)
                                   : writeToBrowser(m_buffer.get() + m_start, whole, error);
            // Taken either way: what is still buffered is the frame not yet whole.
            consume(whole);
            if (outputEnd != WriteEnd::written) {
                outputError = error;
                return End::output;
            }
            framesPassed += frames;
        }
        if (buffered() >= kHeaderSize) {
            const std::uint32_t length = frameLength(m_buffer.get() + m_start);
            if (length > kMaxFrameLength) {
                oversizedLength = length;
                return End::oversized;
            }
        }
        return std::nullopt;
    }

    // Why the last write failed.
    int outputError = 0;
    // Whether a frame has begun that is not whole yet.
    bool midFrame() const { return buffered() > 0; }
    // Once the output has ended: reads what the input holds now, without
    // waiting, and takes the whole frames in it; how many it took.
    std::uint64_t takeWhatCame()
    {
        pollfd ready { m_from, POLLIN, 0 };
        if (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
            if (buffered() >= kHeaderSize)
                makeRoom(kHeaderSize + std::min(frameLength(m_buffer.get() + m_start), kMaxFrameLength));
            else
                makeRoom(kHeaderSize);
            fill();
        }
        std::uint64_t frames = 0;
        consume(wholeFrameBytes(frames));
        framesTaken += frames;
        return frames;
    }
    // takeWhatCame() until the input holds nothing more now; how many it took.
    std::uint64_t takeAllThatCame()
    {
        std::uint64_t frames = 0;
        for (;;) {
            const std::size_t before = m_end - m_start;
            const std::uint64_t taken = takeWhatCame();
            frames += taken;
            if (taken == 0 && m_end - m_start == before)
                return frames;
        }
    }
    // The unfinished frame as the answer describes it: the header's bytes, and
    // once it is whole, its length and the body bytes that came.
    std::size_t headerBytes() const { return std::min(buffered(), kHeaderSize); }
    std::uint32_t announcedLength() const
    {
        return buffered() >= kHeaderSize ? frameLength(m_buffer.get() + m_start) : 0;
    }
    std::size_t bodyBytes() const { return buffered() > kHeaderSize ? buffered() - kHeaderSize : 0; }

private:
    static constexpr std::size_t kHeaderSize = 4;
    static constexpr std::size_t kDefaultCapacity = 64 * 1024;

    std::size_t buffered() const { return m_end - m_start; }

    // The bytes of the whole frames at the front of the buffer, up to the first
    // frame that is incomplete or too long.
    std::size_t wholeFrameBytes(std::uint64_t &frames) const
    {
        std::size_t at = m_start;
        while (m_end - at >= kHeaderSize) {
            const std::uint32_t length = frameLength(m_buffer.get() + at);
            if (length > kMaxFrameLength || m_end - at - kHeaderSize < length)
                break;
            at += kHeaderSize + length;
            ++frames;
        }
        return at - m_start;
    }

    void consume(std::size_t count)
    {
        m_start += count;
        if (m_start < m_end)
            return;
        m_start = m_end = 0;
        // A large frame's buffer is not kept once it has been relayed.
        if (m_capacity > kDefaultCapacity)
            allocate(kDefaultCapacity);
    }

    // Room for `frameSize` bytes from the start of the buffered frame.
    void makeRoom(std::size_t frameSize)
    {
        if (m_buffer && m_capacity - m_start >= frameSize)
            return;
        if (m_capacity >= frameSize) {
            std::memmove(m_buffer.get(), m_buffer.get() + m_start, buffered());
        } else {
            const std::size_t capacity = std::max(frameSize, kDefaultCapacity);
            auto larger = std::make_unique_for_overwrite<char[]>(capacity);
            if (m_buffer)
                std::memcpy(larger.get(), m_buffer.get() + m_start, buffered());
            m_buffer = std::move(larger);
            m_capacity = capacity;
        }
        m_end -= m_start;
        m_start = 0;
    }

    void allocate(std::size_t capacity)
    {
        m_buffer = std::make_unique_for_overwrite<char[]>(capacity);
        m_capacity = capacity;
    }

    // One read of what is there; false at end of input or on an error.
    bool fill()
    {
        for (;;) {
            const ssize_t n = ::read(m_from, m_buffer.get() + m_end, m_capacity - m_end);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                inputError = n < 0 ? errno : 0;
                return false;
            }
            m_end += static_cast<std::size_t>(n);
            return true;
        }
    }

    int m_from;
    int m_to;
    bool m_toSocket;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_start = 0;
    std::size_t m_end = 0;
};

std::string jsonEscaped(const std::string &text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        if (static_cast<unsigned char>(c) >= 0x20)
            escaped += c;
    }
    return escaped;
}

// False when the browser could not take it.
bool sendErrorToChrome(const std::string &message, Clock::duration patience = kStallSeconds)
{
    const std::string json = "{\"accepted\":false,\"message\":\"" + jsonEscaped(message) + "\"}";
    const auto length = static_cast<std::uint32_t>(json.size());
    std::vector<char> out(sizeof length);
    std::memcpy(out.data(), &length, sizeof length);
    out.insert(out.end(), json.begin(), json.end());
    int error = 0;
    return writeToBrowser(out.data(), out.size(), error, patience) == WriteEnd::written;
}

// The same words as Tandrel's answer to a header it cannot accept.
std::string refusalOf(std::uint32_t length)
{
    return "frame refused: its header gives " + std::to_string(length) + " bytes, more than the "
        + std::to_string(kMaxFrameLength)
        + " a frame may hold; send less in one frame (split the pin or leave fields out); the "
          "connection closes, as what follows cannot be read as frames";
}

// The same words as Tandrel's answer to a frame that stopped coming.
std::string stallRefusalOf(const FrameRelay &relay)
{
    const std::string waited = ", then nothing for " + std::to_string(kStallSeconds.count()) + " seconds";
    const std::string closing
        = "; send each frame whole; the connection closes, as what follows cannot be read as frames";
    if (relay.headerBytes() < 4)
        return "frame refused: it stalled: " + std::to_string(relay.headerBytes()) + " of its header's 4 bytes came"
            + waited + closing;
    return "frame refused: it stalled: its header gives " + std::to_string(relay.announcedLength())
        + " bytes, of which " + std::to_string(relay.bodyBytes()) + " came" + waited + closing;
}

// The same words as Tandrel's answer to a frame whose stream ended inside it.
std::string cutShortRefusalOf(const FrameRelay &relay)
{
    const std::string closing = ", then its stream ended; send each frame whole; the connection closes";
    if (relay.headerBytes() < 4)
        return "frame refused: it was cut short: " + std::to_string(relay.headerBytes())
            + " of its header's 4 bytes came" + closing;
    return "frame refused: it was cut short: its header gives " + std::to_string(relay.announcedLength())
        + " bytes, of which " + std::to_string(relay.bodyBytes()) + " came" + closing;
}

std::string framesText(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

// A frame the browser began and nobody will take, refused for `why`.
std::string beganRefusalOf(const FrameRelay &relay, const std::string &why)
{
    if (relay.headerBytes() < 4)
        return "frame refused: " + why + " while it came: " + std::to_string(relay.headerBytes())
            + " of its header's 4 bytes came";
    return "frame refused: " + why + " while it came: its header gives " + std::to_string(relay.announcedLength())
        + " bytes, of which " + std::to_string(relay.bodyBytes()) + " came";
}

// Ends the host by the ending signal received: the log says why and what
// was owed; what is owed is answered only where the browser's pipe has room
// now, since the host ends whether it is read or not. `answered`: Tandrel's
// answers passed on; `stage`: where the host was, when not relaying.
[[noreturn]] void endBySignalReceived(FrameRelay &fromBrowser, bool browserOpen, std::uint64_t answered,
    const std::optional<std::string> &refusal, const std::string &stage)
{
    const int signal = gEndingSignal;
    const std::string name = signalName(signal);
    // What the browser wrote before the signal counts, read or not.
    if (browserOpen)
        fromBrowser.takeAllThatCame();
    const std::uint64_t unanswered = fromBrowser.framesTaken > answered ? fromBrowser.framesTaken - answered : 0;
    const bool began = browserOpen && fromBrowser.midFrame();
    std::string owedText = framesText(unanswered) + " unanswered";
    if (began)
        owedText += ", a frame of the browser's begun (" + std::to_string(fromBrowser.headerBytes()) + " header and "
            + std::to_string(fromBrowser.bodyBytes()) + " body bytes)";
    if (gBrowserStreamCut)
        owedText += "; an answer toward the browser was cut, so nothing more can reach it";
    log("ended by " + name + stage + " with " + owedText);
    const auto now = std::chrono::milliseconds(0);
    bool room = true;
    for (std::uint64_t i = 0; room && i < unanswered; ++i)
        room = sendErrorToChrome("The native host was ended (" + name
                + ") before Tandrel's answer came; the connection closes, send it again once the host runs",
            now);
    if (room && refusal)
        room = sendErrorToChrome(*refusal, now);
    if (room && began)
        sendErrorToChrome(
            beganRefusalOf(fromBrowser, "the native host was ended (" + name + ")") + "; the connection closes", now);
    endBy(signal);
}

// How connecting ended: a descriptor, or why there is none.
struct Connection
{
    int fd = -1;
    // Set when a socket or listener was found but is not this user's own.
    std::string refusal;
    // An ending signal came while connecting.
    bool signalled = false;
};

std::string refusalOf(const std::string &what, const std::string &path, const std::string &why)
{
    return "refusing Tandrel socket " + what + path + ": " + why;
}

// Why a file found with lstat may not be used, or nothing when it is ours and no link.
std::optional<std::string> foreignOrLinked(const struct stat &info)
{
    if (S_ISLNK(info.st_mode))
        return "it is a symbolic link";
    if (info.st_uid != ::geteuid())
        return "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    return std::nullopt;
}

// Opens the run folder without following a link, once it is known to be the
// user's own; -1 with `refusal` set (or empty when there is no such folder).
int openRunFolder(const std::string &folder, std::string &refusal)
{
    struct stat named
    {
    };
    if (::lstat(folder.c_str(), &named) != 0)
        return -1;
    if (const auto why = foreignOrLinked(named)) {
        refusal = refusalOf("folder ", folder, *why);
        return -1;
    }
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The opened folder is checked again: the name may have been swapped meanwhile.
    struct stat opened
    {
    };
    if (::fstat(fd, &opened) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino
        || opened.st_uid != ::geteuid()) {
        ::close(fd);
        refusal = refusalOf("folder ", folder, "it changed while it was checked");
        return -1;
    }
    return fd;
}

enum class ConnectEnd { connected, failed, signalled };

// Connects without blocking, inside the host's signal-aware wait: a listener
// whose queue is full (EAGAIN, which a Unix socket gives without waking anyone
// when room comes) is tried again every few milliseconds until the stall limit.
ConnectEnd connectTo(int fd, const std::string &path)
{
    sockaddr_un address {};
    if (path.size() + 1 > sizeof address.sun_path)
        return ConnectEnd::failed;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const auto deadline = Clock::now() + kStallSeconds;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return ConnectEnd::connected;
        if (errno == EINPROGRESS || errno == EALREADY) {
            pollfd done { fd, POLLOUT, 0 };
            const WaitEnd waited = waitUntil(&done, 1, deadline);
            if (waited != WaitEnd::ready)
                return waited == WaitEnd::signalled ? ConnectEnd::signalled : ConnectEnd::failed;
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                return ConnectEnd::failed;
            return ConnectEnd::connected;
        }
        if (errno == EISCONN)
            return ConnectEnd::connected;
        if (errno != EAGAIN && errno != EINTR)
            return ConnectEnd::failed;
        const WaitEnd waited = waitUntil(nullptr, 0, std::min(deadline, Clock::now() + std::chrono::milliseconds(5)));
        if (waited == WaitEnd::signalled)
            return ConnectEnd::signalled;
        if (Clock::now() >= deadline)
            return ConnectEnd::failed;
    }
}

// Connects to the socket in the run folder that `folderFd` holds open, through
// /proc so that it is that very folder; by its path where /proc is missing.
ConnectEnd connectInFolder(int fd, int folderFd, const std::string &path)
{
    const std::string throughFolder = "/proc/self/fd/" + std::to_string(folderFd) + "/" + kSocketName;
    struct stat procFolder
    {
    };
    if (::stat(("/proc/self/fd/" + std::to_string(folderFd)).c_str(), &procFolder) == 0)
        return connectTo(fd, throughFolder);
    return connectTo(fd, path);
}

Connection connectToTandrel(const std::string &folder, const std::string &path)
{
    Connection connection;
    sockaddr_un address {};
    if (path.size() + 1 > sizeof address.sun_path)
        return connection;
    const int folderFd = openRunFolder(folder, connection.refusal);
    if (folderFd < 0)
        return connection;
    struct stat socketInfo
    {
    };
    const bool found = ::fstatat(folderFd, kSocketName, &socketInfo, AT_SYMLINK_NOFOLLOW) == 0;
    if (found) {
        if (const auto why = foreignOrLinked(socketInfo))
            connection.refusal = refusalOf("", path, *why);
    }
    if (!found || !connection.refusal.empty() || !S_ISSOCK(socketInfo.st_mode)) {
        ::close(folderFd);
        return connection;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // A Tandrel that accepts nothing (stopped, or its queue full) or takes no
    // more of a frame is not waited on past the stall limit: connecting and
    // each write give up then.
    const ConnectEnd connected = fd >= 0 ? connectInFolder(fd, folderFd, path) : ConnectEnd::failed;
    ::close(folderFd);
    if (connected != ConnectEnd::connected) {
        if (fd >= 0)
            ::close(fd);
        connection.signalled = connected == ConnectEnd::signalled;
        return connection;
    }
    // Relayed as before: reads after a poll, writes bounded by their own waits.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return connection;
    }
    // The listener itself must run as this user: a socket file can be ours
    // while another user's program listens on it.
    ucred peer {};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        connection.refusal = refusalOf("", path,
            "the program listening on it belongs to another user (uid " + std::to_string(peer.uid) + ")");
        return connection;
    }
    connection.fd = fd;
    return connection;
}

// Relays both ways until Tandrel's side ends. The browser's side ending only
// half-closes the socket, so that Tandrel's last answers still reach the browser.
// Tandrel answers every frame once, in order: while it owes answers, or has
// begun one, and sends nothing for the stall limit, it is taken as stalled.
// Returns the exit status: 0 when Tandrel's side ended with every answer
// given, 1 when it broke or stalled (the browser is told, and the log says why).
int relay(int socketFd)
{
    FrameRelay browserToTandrel(gStdinFd, socketFd, true);
    FrameRelay tandrelToBrowser(socketFd, gStdoutFd, false);
    pollfd fds[2] = { { gStdinFd, POLLIN, 0 }, { socketFd, POLLIN, 0 } };
    auto pollUntil = Clock::time_point::min();
    auto browserSentAt = Clock::now();
    auto tandrelHeardAt = Clock::now();
    const auto owed = [&] {
        return browserToTandrel.framesPassed > tandrelToBrowser.framesPassed
            ? browserToTandrel.framesPassed - tandrelToBrowser.framesPassed
            : 0;
    };
    // Once the browser's side is done, Tandrel's close is waited for too.
    const auto waitingOnTandrel
        = [&] { return owed() > 0 || tandrelToBrowser.midFrame() || fds[0].fd < 0; };
    // A frame too large to pass on, or one that stopped coming or was cut
    // short, is answered here, as Tandrel answers one: after Tandrel's answers
    // to the frames before it.
    std::optional<std::string> refusal;
    // Frames the browser sent, or began, that Tandrel's side ended before taking
    // are owed an answer too: each is refused, in order, after everything else.
    // Nothing is read for them but what has already come.
    const auto refuseWhatTandrelNeverTook = [&](const std::string &why, std::uint64_t whole) {
        if (fds[0].fd < 0)
            return;
        for (std::uint64_t i = 0; i < whole; ++i)
            sendErrorToChrome("frame refused: " + why + " before it could be passed on; the connection closes, "
                "send it again once Tandrel runs");
        if (browserToTandrel.midFrame())
            sendErrorToChrome(beganRefusalOf(browserToTandrel, why) + "; the connection closes, send it again once "
                "Tandrel runs");
    };
    // Tandrel's side broke: the browser is told after what did come.
    const auto broke = [&](const std::string &logged, const std::string &told) {
        log(logged);
        sendErrorToChrome(told);
        if (refusal)
            sendErrorToChrome(*refusal);
        refuseWhatTandrelNeverTook("Tandrel's side ended", fds[0].fd >= 0 ? browserToTandrel.takeWhatCame() : 0);
        return 1;
    };
    const auto endedBySignal = [&] {
        endBySignalReceived(browserToTandrel, fds[0].fd >= 0, tandrelToBrowser.framesPassed, refusal, "");
        return 1;
    };
    for (;;) {
        if (gEndingSignal != 0)
            return endedBySignal();
        const auto now = Clock::now();
        int timeoutMs = now < pollUntil ? 0 : -1;
        const bool browserMidFrame = fds[0].fd >= 0 && browserToTandrel.midFrame();
        const auto until = [&](Clock::time_point deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            const int ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        };
        if (browserMidFrame)
            until(browserSentAt + kStallSeconds);
        if (waitingOnTandrel())
            until(tandrelHeardAt + kStallSeconds);
        timespec timeout { timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000 };
        const int ready = ::ppoll(fds, 2, timeoutMs < 0 ? nullptr : &timeout, &gWaitMask);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return broke(std::string("poll failed: ") + std::strerror(errno),
                "The native host failed while waiting for Tandrel; the connection closes");
        }
        if (ready == 0) {
            if (waitingOnTandrel() && Clock::now() - tandrelHeardAt >= kStallSeconds) {
                if (owed() == 0 && !tandrelToBrowser.midFrame()) {
                    // Nothing is owed to the browser but what the host itself refused.
                    log("Tandrel did not close the connection within " + std::to_string(kStallSeconds.count())
                        + " seconds of the browser's end");
                    if (refusal)
                        sendErrorToChrome(*refusal);
                    return 1;
                }
                return broke("Tandrel stalled: " + framesText(owed()) + " unanswered, then nothing for "
                        + std::to_string(kStallSeconds.count()) + " seconds",
                    "Tandrel stopped answering: nothing came from it for " + std::to_string(kStallSeconds.count())
                        + " seconds with " + framesText(owed())
                        + " unanswered; the connection closes, send them again once Tandrel responds");
            }
            if (browserMidFrame && Clock::now() - browserSentAt >= kStallSeconds) {
                log("stalled frame from Chrome: " + std::to_string(browserToTandrel.headerBytes()) + " header and "
                    + std::to_string(browserToTandrel.bodyBytes()) + " body bytes, then nothing for "
                    + std::to_string(kStallSeconds.count()) + " seconds");
                refusal = stallRefusalOf(browserToTandrel);
                if (!waitingOnTandrel())
                    tandrelHeardAt = Clock::now();
                ::shutdown(socketFd, SHUT_WR);
                fds[0].fd = -1;
            }
            continue;
        }
        pollUntil = Clock::now() + kPollAfterRelaying;
        std::uint32_t length = 0;
        if (fds[0].fd >= 0 && fds[0].revents != 0) {
            browserSentAt = Clock::now();
            const bool wasWaiting = waitingOnTandrel();
            const auto end = browserToTandrel.pump(length);
            // The clock for an answer starts with the first frame Tandrel owes it for.
            if (!wasWaiting && waitingOnTandrel())
                tandrelHeardAt = Clock::now();
            if (end) {
                if (*end == FrameRelay::End::output && browserToTandrel.outputEnd == WriteEnd::signalled)
                    return endedBySignal();
                if (*end == FrameRelay::End::output)
                    return broke("could not pass a frame to Tandrel: "
                            + std::string(std::strerror(browserToTandrel.outputError)),
                        "Tandrel took no more of a frame ("
                            + std::string(std::strerror(browserToTandrel.outputError))
                            + "); the connection closes, send it again once Tandrel responds");
                if (*end == FrameRelay::End::oversized) {
                    log("oversized frame from Chrome: " + std::to_string(length) + " bytes");
                    refusal = refusalOf(length);
                } else if (browserToTandrel.midFrame()) {
                    log("frame from Chrome cut short: " + std::to_string(browserToTandrel.headerBytes())
                        + " header and " + std::to_string(browserToTandrel.bodyBytes())
                        + " body bytes, then its stream ended"
                        + (browserToTandrel.inputError != 0
                                ? std::string(" (") + std::strerror(browserToTandrel.inputError) + ")"
                                : std::string()));
                    refusal = cutShortRefusalOf(browserToTandrel);
                }
                if (!waitingOnTandrel())
                    tandrelHeardAt = Clock::now();
                ::shutdown(socketFd, SHUT_WR);
                fds[0].fd = -1;
            }
        }
        if (fds[1].revents != 0) {
            tandrelHeardAt = Clock::now();
            const auto end = tandrelToBrowser.pump(length);
            if (!end)
                continue;
            if (*end == FrameRelay::End::oversized)
                return broke("oversized frame from Tandrel: " + std::to_string(length) + " bytes",
                    "Tandrel sent an answer of " + std::to_string(length)
                        + " bytes, too large to pass on; the connection closes");
            if (*end == FrameRelay::End::output) {
                if (tandrelToBrowser.outputEnd == WriteEnd::signalled)
                    return endedBySignal();
                // The browser reads nothing more: nobody is left to tell.
                if (tandrelToBrowser.outputEnd == WriteEnd::stalled)
                    log("the browser read nothing of Tandrel's answers for " + std::to_string(kStallSeconds.count())
                        + " seconds; the relay ends");
                else
                    log("could not pass an answer to Chrome: "
                        + std::string(std::strerror(tandrelToBrowser.outputError)));
                return 1;
            }
            const std::string how = tandrelToBrowser.inputError != 0
                ? std::string(" (") + std::strerror(tandrelToBrowser.inputError) + ")"
                : std::string();
            if (tandrelToBrowser.midFrame())
                return broke("Tandrel's side ended inside an answer: " + std::to_string(tandrelToBrowser.headerBytes())
                        + " header and " + std::to_string(tandrelToBrowser.bodyBytes()) + " body bytes came" + how,
                    "Tandrel's side of the connection ended inside an answer, with " + framesText(owed())
                        + " unanswered; the connection closes");
            if (owed() > 0 || tandrelToBrowser.inputError != 0)
                return broke("Tandrel's side ended with " + framesText(owed()) + " unanswered" + how,
                    "Tandrel's side of the connection ended with " + framesText(owed())
                        + " unanswered; the connection closes");
            // Every frame passed on is answered. Whether Tandrel closed or
            // died is not known here, only that its side ended; a frame the
            // browser had begun, or sent since, is still owed an answer.
            const std::uint64_t sentSince = fds[0].fd >= 0 ? browserToTandrel.takeWhatCame() : 0;
            if (sentSince > 0 || (fds[0].fd >= 0 && browserToTandrel.midFrame())) {
                log("Tandrel's side closed while the browser was sending a frame ("
                    + (sentSince > 0 ? framesText(sentSince) + " whole and " : std::string())
                    + std::to_string(browserToTandrel.headerBytes()) + " header and "
                    + std::to_string(browserToTandrel.bodyBytes()) + " body bytes of the next)");
                refuseWhatTandrelNeverTook("Tandrel's side closed", sentSince);
                return 1;
            }
            if (fds[0].fd >= 0)
                log("Tandrel's side closed the connection with every frame answered");
            if (refusal)
                sendErrorToChrome(*refusal);
            return 0;
        }
    }
}

} // namespace

int main()
{
    takeEndingSignals();
    // A pipe or socket of the host's own toward the browser: its writes can
    // be bounded. A terminal or file is written as it is.
    struct stat out
    {
    };
    if (::fstat(gStdoutFd, &out) == 0 && (S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode))) {
        gStdoutIsSocket = S_ISSOCK(out.st_mode);
        const int flags = ::fcntl(gStdoutFd, F_GETFL);
        gStdoutNonBlocking = flags >= 0 && ::fcntl(gStdoutFd, F_SETFL, flags | O_NONBLOCK) == 0;
    }
    // Nothing is passed on before connecting: what the browser sent by then is
    // only read when it is answered here.
    FrameRelay fromBrowser(gStdinFd, -1, true);
    // A signal from before the handlers ends the host before anything starts.
    if (takePendingEndingSignal())
        endBySignalReceived(fromBrowser, true, 0, std::nullopt, " before connecting to Tandrel");
    const std::string runFolder = makeRunFolder();
    const std::string socketPath = runFolder + "/" + kSocketName;
    const Connection connection = connectToTandrel(runFolder, socketPath);
    // A signal after connecting is the relay's to take, at its first wait.
    if (connection.signalled)
        endBySignalReceived(fromBrowser, true, 0, std::nullopt, " while connecting to Tandrel");
    if (connection.fd < 0) {
        if (connection.refusal.empty())
            log("could not connect to Tandrel socket at " + socketPath);
        else
            log(connection.refusal);
        // Every frame the browser has begun by now is answered, the first
        // even before it comes: a browser starts the host to send one.
        // Nothing of them is passed on.
        const std::uint64_t begun
            = std::max<std::uint64_t>(1, fromBrowser.takeAllThatCame() + (fromBrowser.midFrame() ? 1 : 0));
        const std::string answer = connection.refusal.empty() ? kNotRunningMessage : kRefusedMessage;
        std::uint64_t answered = 0;
        while (answered < begun
            && sendErrorToChrome(answer, answered == 0 ? Clock::duration(kStallSeconds) : Clock::duration::zero()))
            ++answered;
        if (takePendingEndingSignal()) {
            log("ended by " + signalName(gEndingSignal) + " after answering " + std::to_string(answered) + " of "
                + framesText(begun) + " that Tandrel could not be reached");
            endBy(gEndingSignal);
        }
        return 1;
    }
    const int status = relay(connection.fd);
    ::close(connection.fd);
    return status;
}
