// tandrel-native-host: started by a Chromium-family browser through native
// messaging. Relays length-prefixed frames unchanged between the browser's
// standard streams and Tandrel's Unix socket. Links nothing of Tandrel.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t kMaxFrameLength = 16777216;
constexpr const char *kSocketName = "browser-companion.sock";
constexpr const char *kSocketSubpath = ".local/share/Tandrel/run/";
constexpr const char *kNotRunningMessage = "Tandrel is not running or no browser capture session is active";

int gStdinFd = STDIN_FILENO;
int gStdoutFd = STDOUT_FILENO;

std::string makeSocketPath()
{
    std::string home;
    if (const char *env = std::getenv("HOME")) {
        home = env; // even when empty: the same rule as the application's
    } else if (const passwd *entry = ::getpwuid(::getuid())) {
        home = entry->pw_dir ? entry->pw_dir : "";
    }
    return home + "/" + kSocketSubpath + kSocketName;
}

void log(const std::string &message)
{
    const std::string line = "tandrel-native-host: " + message + "\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

std::optional<std::vector<char>> readExactly(int fd, std::size_t count)
{
    std::vector<char> buffer(count);
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t n = ::read(fd, buffer.data() + filled, count - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        filled += static_cast<std::size_t>(n);
    }
    return buffer;
}

// Sockets are written with MSG_NOSIGNAL; other descriptors rely on SIGPIPE being ignored.
bool writeAll(int fd, const std::vector<char> &data, bool isSocket)
{
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = isSocket ? ::send(fd, data.data() + written, data.size() - written, MSG_NOSIGNAL)
                                   : ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

std::uint32_t frameLength(const std::vector<char> &header)
{
    std::uint32_t length = 0;
    std::memcpy(&length, header.data(), sizeof length);
    return length;
}

std::vector<char> frame(const std::vector<char> &header, const std::vector<char> &body)
{
    std::vector<char> out;
    out.reserve(header.size() + body.size());
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void sendErrorToChrome(const std::string &message)
{
    const std::string json = "{\"accepted\":false,\"message\":\"" + message + "\"}";
    const auto length = static_cast<std::uint32_t>(json.size());
    std::vector<char> out(sizeof length);
    std::memcpy(out.data(), &length, sizeof length);
    out.insert(out.end(), json.begin(), json.end());
    writeAll(gStdoutFd, out, false);
}

std::optional<int> connectToTandrel(const std::string &path)
{
    sockaddr_un address {};
    if (path.size() + 1 > sizeof address.sun_path)
        return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

void relayBrowserToTandrel(int socketFd)
{
    for (;;) {
        const auto header = readExactly(gStdinFd, 4);
        if (!header) {
            ::shutdown(socketFd, SHUT_WR);
            return;
        }
        const std::uint32_t length = frameLength(*header);
        if (length > kMaxFrameLength) {
            log("oversized frame from Chrome: " + std::to_string(length) + " bytes");
            ::shutdown(socketFd, SHUT_WR);
            return;
        }
        const auto body = readExactly(gStdinFd, length);
        if (!body) {
            ::shutdown(socketFd, SHUT_WR);
            return;
        }
        if (!writeAll(socketFd, frame(*header, *body), true))
            return;
    }
}

[[noreturn]] void relayTandrelToBrowser(int socketFd)
{
    for (;;) {
        const auto header = readExactly(socketFd, 4);
        if (!header)
            break;
        const std::uint32_t length = frameLength(*header);
        if (length > kMaxFrameLength) {
            log("oversized frame from Tandrel: " + std::to_string(length) + " bytes");
            break;
        }
        const auto body = readExactly(socketFd, length);
        if (!body)
            break;
        if (!writeAll(gStdoutFd, frame(*header, *body), false))
            break;
    }
    ::close(socketFd);
    // Ends the relay thread with the process, wherever it is blocked.
    ::_exit(0);
}

} // namespace

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    const std::string socketPath = makeSocketPath();
    const auto socketFd = connectToTandrel(socketPath);
    if (!socketFd) {
        log("could not connect to Tandrel socket at " + socketPath);
        sendErrorToChrome(kNotRunningMessage);
        return 1;
    }
    std::thread pump(relayBrowserToTandrel, *socketFd);
    pthread_setname_np(pump.native_handle(), "chrome-to-tandr");
    pump.detach();
    relayTandrelToBrowser(*socketFd);
}
