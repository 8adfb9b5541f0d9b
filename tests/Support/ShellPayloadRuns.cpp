#include "Support/ShellPayloadRuns.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>

#include <gtest/gtest.h>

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
    if (!QStandardPaths::findExecutable(program).isEmpty())
        return true;
    // scripts/install-deps.sh installs every program a test runs: one missing
    // fails by name, never leaves its part of the test silently unrun.
    ADD_FAILURE() << program.toStdString() << " is not installed (scripts/install-deps.sh installs it)";
    return false;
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

StubSandbox::StubSandbox(std::initializer_list<const char *> programs)
{
    for (const QByteArray program : programs) {
        const QByteArray prints = program == "curl" || program == "wget"
            ? QByteArray("echo 'echo SH_RAN >> \"$RUN_MARKS\"'\n")
            : QByteArray();
        EXPECT_TRUE(writeFile(m_folder.filePath("stubs/" + QString::fromLatin1(program)),
            "#!/bin/sh\necho \"" + program + " $*\" >> \"$RUN_MARKS\"\n" + prints, true));
    }
    QDir(m_folder.path()).mkpath("home");
}

QString StubSandbox::home() const
{
    return m_folder.filePath("home");
}

QByteArray StubSandbox::marks(const QString &shell, const QByteArray &script)
{
    const QString marks = m_folder.filePath("marks");
    QFile::remove(marks);
    EXPECT_TRUE(writeFile(m_folder.filePath("run.sh"), script, true));
    QProcessEnvironment environment;
    environment.insert("HOME", home());
    environment.insert("PATH", m_folder.filePath("stubs") + ":/usr/bin:/bin");
    environment.insert("RUN_MARKS", marks);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_folder.path());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    // clock: the shell's end is the state waited for
    process.start(shell, { "run.sh" });
    const bool ended = process.waitForFinished(30'000);
    if (!ended) {
        process.kill();
        // clock: the killed shell's end
        process.waitForFinished(10'000);
    }
    EXPECT_TRUE(ended) << shell.toStdString() << ": " << script.toStdString();
    QFile file(marks);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace ShellPayloadRuns
