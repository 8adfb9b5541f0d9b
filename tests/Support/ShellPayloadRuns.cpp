#include "Support/ShellPayloadRuns.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>

namespace ShellPayloadRuns {

bool writeFile(const QString &path, const QByteArray &bytes, bool executable)
{
    QDir().mkpath(path.section('/', 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

bool installed(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

Ran run(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    // clock: the program's end is the state waited for
    process.start(program, arguments);
    Ran ran;
    // clock: the program's end is the state waited for
    ran.finished = process.waitForFinished(60'000);
    if (!ran.finished) {
        process.kill();
        // clock: the killed program's end
        process.waitForFinished(10'000);
    }
    ran.out = process.readAllStandardOutput();
    return ran;
}

LoopbackHttp::LoopbackHttp()
{
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket *peer = m_server.nextPendingConnection()) {
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] {
                if (!peer->peek(peer->bytesAvailable()).contains("\r\n\r\n"))
                    return;
                peer->readAll();
                const QByteArray body = "echo RAN\n";
                peer->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                peer->disconnectFromHost();
            });
            QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
}

QByteArray LoopbackHttp::address() const
{
    return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + "/x";
}

} // namespace ShellPayloadRuns
