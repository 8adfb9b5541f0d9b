#pragma once

#include <QMap>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tandrel::test {

// Git repositories of a test in a temp HOME, served read-only by a real
// `git daemon` on a free local port (stopped by its pid when the fixture goes).
// While it lives, HOME points at the temp folder, so git reads no user config.
class GitServer
{
public:
    GitServer();
    ~GitServer();
    GitServer(const GitServer &) = delete;
    GitServer &operator=(const GitServer &) = delete;

    QString home() const { return m_home.path(); }
    // Creates (or adds to) the repository and commits the files; a value
    // starting with "->" makes a symbolic link to the rest; mode 0755 for
    // names ending ".sh" and for those in executables. Returns the new commit id.
    QString commit(const QString &repository, const QMap<QString, QByteArray> &files,
        const QSet<QString> &executables = {});
    // git://127.0.0.1:<port>/<repository>, once start() has run.
    QString url(const QString &repository) const;
    void start();
    // Runs git with the given arguments; fails the test on a non-zero status.
    static QString git(const QStringList &arguments);

private:
    QTemporaryDir m_home;
    QByteArray m_previousHome;
    bool m_hadHome = false;
    int m_port = 0;
    std::unique_ptr<QProcess> m_daemon;
};

// A free TCP port on 127.0.0.1 (bound, read, released).
int freeLocalPort();

} // namespace tandrel::test
