#include "Support/GitServer.h"

#include "Support/ProcessEnd.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace tandrel::test {

int freeLocalPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

GitServer::GitServer()
{
    m_hadHome = qEnvironmentVariableIsSet("HOME");
    m_previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QDir(m_home.path()).mkpath(QStringLiteral("repos"));
}

GitServer::~GitServer()
{
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_daemon->processId()), SIGTERM);
        if (!m_daemon->waitForFinished(3000)) {
            endProcess(*m_daemon);
        }
    }
    if (m_hadHome)
        qputenv("HOME", m_previousHome);
    else
        qunsetenv("HOME");
}

QString GitServer::git(const QStringList &arguments)
{
    QProcess process;
    process.setProgram(QStringLiteral("git"));
    process.setArguments(QStringList { "-c", "user.name=Test", "-c", "user.email=test@example.invalid", "-c",
                             "init.defaultBranch=main" }
        + arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    EXPECT_TRUE(endsWithin(process, 60'000)) << arguments.join(' ').toStdString() << ": never ended";
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString GitServer::commit(
    const QString &repository, const QMap<QString, QByteArray> &files, const QSet<QString> &executables)
{
    const QString dir = m_home.path() + QStringLiteral("/repos/") + repository;
    if (!QDir(dir).exists()) {
        QDir().mkpath(dir);
        git({ "init", "-q", dir });
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = dir + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        if (it.value().startsWith("->")) {
            QFile::link(QString::fromUtf8(it.value().mid(2)), path);
            continue;
        }
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(it.value());
        file.close();
        if (it.key().endsWith(QLatin1String(".sh")) || executables.contains(it.key()))
            file.setPermissions(
                file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
    git({ "-C", dir, "add", "-A" });
    git({ "-C", dir, "commit", "-q", "-m", "change" });
    return git({ "-C", dir, "rev-parse", "HEAD" });
}

void GitServer::start()
{
    m_port = freeLocalPort();
    ASSERT_NE(m_port, 0);
    const QString base = m_home.path() + QStringLiteral("/repos");
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProgram(QStringLiteral("git"));
    m_daemon->setArguments({ "daemon", "--listen=127.0.0.1", QStringLiteral("--port=%1").arg(m_port),
        "--export-all", "--reuseaddr", "--base-path=" + base, base });
    m_daemon->setStandardInputFile(QProcess::nullDevice());
    // Its log (a readiness probe reads as a hung-up client) stays out of the test output.
    m_daemon->setStandardOutputFile(QProcess::nullDevice());
    m_daemon->setStandardErrorFile(QProcess::nullDevice());
    m_daemon->start();
    ASSERT_TRUE(m_daemon->waitForStarted(10'000));
    for (int attempt = 0; attempt < 200; ++attempt) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
        // clock: waits for the connection, a state, between looks bounded by the attempts
        if (probe.waitForConnected(100))
            return;
        QThread::msleep(25); // clock: between looks at the port, bounded by the attempts
    }
    FAIL() << "git daemon did not start listening";
}

QString GitServer::url(const QString &repository) const
{
    return QStringLiteral("git://127.0.0.1:%1/%2").arg(m_port).arg(repository);
}

} // namespace tandrel::test
