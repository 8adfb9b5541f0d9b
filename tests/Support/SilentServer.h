#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace tandrel::test {

// A server on 127.0.0.1 that accepts connections and never answers: a Python
// child of the test, stopped by its pid. It reports each connection it
// accepts and each one its peer closes, so a test sees a client (git) die.
class SilentServer
{
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    bool isListening() const { return m_port > 0; }
    int port() const { return m_port; }
    // git://127.0.0.1:<port>/<name>
    QString gitUrl(const QString &name) const;
    // Wait (up to timeoutMs) until at least count connections were accepted / closed.
    [[nodiscard]] bool waitForAccepted(int count, int timeoutMs);
    [[nodiscard]] bool waitForClosed(int count, int timeoutMs);
    int accepted();
    int closed();

private:
    void readLines();

    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    int m_accepted = 0;
    int m_closed = 0;
};

} // namespace tandrel::test
