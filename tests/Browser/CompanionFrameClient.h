#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A blocking client of the companion socket speaking its length-prefixed frames.
class CompanionFrameClient
{
public:
    explicit CompanionFrameClient(const QString &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toUtf8();
        std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()) + 1);
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~CompanionFrameClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CompanionFrameClient(const CompanionFrameClient &) = delete;
    CompanionFrameClient &operator=(const CompanionFrameClient &) = delete;

    bool connected() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    bool sendRaw(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }
    bool sendFrame(const QByteArray &body) { return sendRaw(header(static_cast<std::uint32_t>(body.size())) + body); }
    static QByteArray header(std::uint32_t length) { return QByteArray(reinterpret_cast<const char *>(&length), 4); }

    // The next answer, or nothing when the server closed the connection.
    std::optional<QByteArray> readFrame()
    {
        std::uint32_t length = 0;
        if (!readExactly(reinterpret_cast<char *>(&length), 4))
            return std::nullopt;
        QByteArray body(length, Qt::Uninitialized);
        if (!readExactly(body.data(), length))
            return std::nullopt;
        return body;
    }
    void shutdownWrite() { ::shutdown(m_fd, SHUT_WR); }

private:
    bool readExactly(char *buffer, std::size_t count)
    {
        std::size_t filled = 0;
        while (filled < count) {
            const ssize_t n = ::read(m_fd, buffer + filled, count - filled);
            if (n <= 0)
                return false;
            filled += static_cast<std::size_t>(n);
        }
        return true;
    }

    int m_fd = -1;
};
