#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <optional>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

// A child process on a new pseudo-terminal: its output arrives as signals, the
// user's keystrokes go in with write(), and its end is reported once with its
// exit code (absent when it was ended by a signal).
class PtyProcess : public QObject
{
    Q_OBJECT

public:
    explicit PtyProcess(QObject *parent = nullptr);
    ~PtyProcess() override;

    // No working directory is set: launch scripts change into their folder themselves.
    bool start(const QString &program, const QStringList &arguments, const QStringList &environment, int columns,
               int rows);
    void write(const QByteArray &bytes);
    void resize(int columns, int rows);
    // Hangs up the child's process group; finished() follows.
    void terminate();
    bool isRunning() const { return m_pid > 0; }

Q_SIGNALS:
    void outputReceived(const QByteArray &bytes);
    void finished(std::optional<int> exitCode);

private:
    void readAvailable();
    void reapWhenDone();

    int m_master = -1;
    pid_t m_pid = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_reaper = nullptr;
};
