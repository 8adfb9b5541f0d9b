#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <sys/un.h>

// The client side of the companion socket that the browser companion benchmarks
// share: connecting, whole writes and reads, and one framed message at a time.
// Callers ignore SIGPIPE, so a write to a closed peer fails instead of ending the run.
namespace CompanionSocket {

// A Unix-domain address for `path` (shorter than sun_path).
sockaddr_un unixAddress(const QByteArray &path);
// A connected stream socket, or -1.
int connectTo(const QString &socketPath);
// Writes all of `data` to a socket or pipe; false when the peer went away.
bool writeAll(int fd, const QByteArray &data);
bool readExactly(int fd, char *buffer, std::size_t count);
// The body of the next frame; a null array when the stream ended or broke.
QByteArray readFrame(int fd);
// Sends one framed message on a connection of its own and gives back the
// answer's body; a null array when none came.
QByteArray answerOnItsOwn(const QString &socketPath, const QByteArray &frame);
// Whether an answer says the frame was stored.
inline bool saysStored(const QByteArray &answer)
{
    return answer.contains("\"stored\"");
}

} // namespace CompanionSocket
