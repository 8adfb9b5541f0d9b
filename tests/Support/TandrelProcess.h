#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace tandrel::test {

// The installed program as a user starts it: its own home (and so its own
// library and settings), the real capture sources on this test's desktop.
class TandrelProcess
{
public:
    explicit TandrelProcess(const QString &home);
    ~TandrelProcess();
    TandrelProcess(const TandrelProcess &) = delete;
    TandrelProcess &operator=(const TandrelProcess &) = delete;

    // An environment variable for the program (QT_SCALE_FACTOR), set before it starts.
    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
    // Its diagnostics (standard error) go to this file instead of the test's own, from the next start.
    void setLogFile(const QString &path) { m_logFile = path; }
    // Starts the program and waits for its menu bar to show.
    bool start() { return launchProgram() && waitUntilReady(); }
    // Starts the program only; false when it could not start.
    bool launchProgram();
    // Waits for its menu bar to show.
    [[nodiscard]] bool waitUntilReady();
    // Starts the program and waits for it to end by itself, as a start while
    // another Tandrel runs for this home does; its exit code, none when it ran on.
    std::optional<int> runToEnd(int timeoutMs = 30000);
    // Opens the Capture menu and picks an item, as a user does with the mouse.
    bool choose(const QString &item)
    {
        return click(QStringLiteral("menu item"), QStringLiteral("Capture"))
            && click(QStringLiteral("menu item"), item);
    }
    // Clicks the showing element with that AT-SPI role and name, through the X server's pointer.
    bool click(const QString &roleName, const QString &name);
    // Clicks a point as locateAccessible gives it: found while the program answered, clicked
    // when it may not (its sound server frozen, its capture finishing).
    bool clickAt(const std::pair<QString, QString> &point) const;
    // xdotool on the X server the program shows on (its DISPLAY when one was set for it, else
    // this test's): its exit code, -1 when it did not end.
    int xdotool(const QStringList &arguments) const;

    // Whether the program has ended, or ends within the time: also when it
    // ended already, during the key press or wait that asked it to.
    [[nodiscard]] bool waitForEnd(int timeoutMs);

    qint64 pid() const { return m_process->processId(); }
    QProcess &process() { return *m_process; }

private:
    void launch();

    QString m_home;
    QString m_logFile;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_process;
};

} // namespace tandrel::test
