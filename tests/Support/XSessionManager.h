#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace tandrel::test {

// xsm, the X session manager of x11-session-utils, on this test's desktop: a
// real XSMP session that programs join through SESSION_MANAGER and that ends
// them as a logout does. Its own home (start-up list, ICE authority) lives in
// a temp folder; it is ended by pid on destruction.
class XSessionManager
{
public:
    XSessionManager() = default;
    ~XSessionManager();
    XSessionManager(const XSessionManager &) = delete;
    XSessionManager &operator=(const XSessionManager &) = delete;

    // Starts xsm and waits until its session runs; false (error() says why) otherwise.
    bool start();
    // Points this process's SESSION_MANAGER and ICEAUTHORITY at the session, so
    // that programs it starts from now on join it; put back on destruction.
    void joinChildren();

    // The two ways a logout reaches programs.
    enum class Logout {
        // Shutdown › Immediately from xsm's window, as a person logs out without a
        // checkpoint: xsm tells every client to die, asking nothing first.
        immediately,
        // SIGTERM to xsm, as a system going down sends: xsm asks every client to
        // save its state (fast, without interaction), then to die.
        afterASaveRequest,
    };
    static const char *describe(Logout how);
    // Ends the session that way; false (error() says why) when it could not be asked.
    bool logOut(Logout how);

    // xsm dies without a word (SIGKILL, as a crash): its clients find the
    // connection broken. True once it is gone.
    bool crash();

    const QString &error() const { return m_error; }
    const QString &address() const { return m_address; }

private:
    bool fail(const QString &message);
    bool shutDownImmediately();
    bool shutDownBySignal();
    QString authorityFile() const;

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_xsm;
    QString m_address;
    QString m_reporterPidFile;
    QString m_error;
    bool m_joined = false;
    std::pair<QByteArray, QByteArray> m_previousEnvironment;
};

} // namespace tandrel::test
