#include "Support/SilentServer.h"

#include "Support/ProcessEnd.h"

#include <QDeadlineTimer>

namespace tandrel::test {
namespace {

const char script[] = R"py(
import socket, sys, threading
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
def watch(connection):
    print("accepted", flush=True)
    while True:
        try:
            data = connection.recv(65536)
        except OSError:
            data = b""
        if not data:
            break
    print("closed", flush=True)
while True:
    connection, _ = server.accept()
    threading.Thread(target=watch, args=(connection,), daemon=True).start()
)py";

} // namespace

SilentServer::SilentServer()
    : m_process(std::make_unique<QProcess>())
{
    // clock: the inline server above accepts and stays silent; its end is the test's
    m_process->start(QStringLiteral("python3"),
        { QStringLiteral("-u"), QStringLiteral("-c"), QString::fromLatin1(script) });
    if (!m_process->waitForStarted(10000))
        return;
    const QDeadlineTimer deadline(10000);
    // clock: looks again at the state between turns until it holds or the deadline passes
    while (!m_process->canReadLine() && !deadline.hasExpired())
        m_process->waitForReadyRead(100);
    if (m_process->canReadLine())
        m_port = m_process->readLine().trimmed().toInt();
}

SilentServer::~SilentServer()
{
    if (m_process->state() != QProcess::NotRunning) {
        endProcess(*m_process);
    }
}

QString SilentServer::gitUrl(const QString &name) const
{
    return QStringLiteral("git://127.0.0.1:%1/%2").arg(m_port).arg(name);
}

void SilentServer::readLines()
{
    while (m_process->canReadLine()) {
        const QByteArray line = m_process->readLine().trimmed();
        if (line == "accepted")
            ++m_accepted;
        else if (line == "closed")
            ++m_closed;
    }
}

int SilentServer::accepted()
{
    m_process->waitForReadyRead(0);
    readLines();
    return m_accepted;
}

int SilentServer::closed()
{
    m_process->waitForReadyRead(0);
    readLines();
    return m_closed;
}

bool SilentServer::waitForAccepted(int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // clock: looks again at the state between turns until it holds or the deadline passes
    while (accepted() < count && !deadline.hasExpired())
        m_process->waitForReadyRead(50);
    return accepted() >= count;
}

bool SilentServer::waitForClosed(int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // clock: looks again at the state between turns until it holds or the deadline passes
    while (closed() < count && !deadline.hasExpired())
        m_process->waitForReadyRead(50);
    return closed() >= count;
}

} // namespace tandrel::test
