#include "CompanionSocket.h"

#include "Browser/CompanionFraming.h"

#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace CompanionSocket {

sockaddr_un unixAddress(const QByteArray &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
    return address;
}

int connectTo(const QString &socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unixAddress(socketPath.toUtf8());
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<std::size_t>(data.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool readExactly(int fd, char *buffer, std::size_t count)
{
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t n = ::read(fd, buffer + filled, count - filled);
        if (n <= 0)
            return false;
        filled += static_cast<std::size_t>(n);
    }
    return true;
}

QByteArray readFrame(int fd)
{
    char header[4];
    if (!readExactly(fd, header, 4))
        return {};
    QByteArray body(CompanionFraming::lengthOf(header), Qt::Uninitialized);
    if (!readExactly(fd, body.data(), static_cast<std::size_t>(body.size())))
        return {};
    return body;
}

QByteArray answerOnItsOwn(const QString &socketPath, const QByteArray &frame)
{
    const int client = connectTo(socketPath);
    if (client < 0)
        return {};
    QByteArray answer;
    if (writeAll(client, frame))
        answer = readFrame(client);
    ::close(client);
    return answer;
}

} // namespace CompanionSocket
