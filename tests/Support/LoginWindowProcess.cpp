#include "Support/LoginWindowProcess.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"
#include "Support/WhenShown.h"

#include "Support/HelperProcess.h"

#include <algorithm>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace tandrel::test {
namespace {

class SlowPress : public QObject
{
public:
    explicit SlowPress(int delayMs)
        : m_delayMs(delayMs)
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            QThread::msleep(std::min(m_delayMs, 15000)); // clock: an application slow to move its focus
        return false;
    }

private:
    int m_delayMs;
};

// Prints the screen centres of both fields once shown; quits when its
// standard input closes.
int loginWindowMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(
        qEnvironmentVariable("TANDREL_LOGIN_TITLE", QString::fromLatin1(LoginWindowProcess::title)));
    auto *layout = new QVBoxLayout(&window);
    auto *user = new QLineEdit;
    user->setAccessibleName(QStringLiteral("User name"));
    auto *password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(QStringLiteral("Password"));
    auto *save = new QPushButton(QStringLiteral("Save"));
    // Like a toolbar button: pressing it leaves the focus where it was, so
    // only the element under the pointer can name the click.
    save->setFocusPolicy(Qt::NoFocus);
    if (qEnvironmentVariableIsSet("TANDREL_LOGIN_SAVE_NAME"))
        save->setAccessibleName(qEnvironmentVariable("TANDREL_LOGIN_SAVE_NAME"));
    layout->addWidget(user);
    layout->addWidget(password);
    layout->addWidget(save);
    const int slowFocusMs = qEnvironmentVariableIntValue("TANDREL_LOGIN_SLOW_FOCUS_MS");
    SlowPress slowPress(slowFocusMs);
    if (slowFocusMs > 0)
        password->installEventFilter(&slowPress);
    window.setGeometry(200, 200, 400, 200);
    window.show();
    whenTrue(
        &window, [&] { return isShownOnScreen(window); },
        [&] {
            const QPoint u = user->mapToGlobal(user->rect().center());
            const QPoint p = password->mapToGlobal(password->rect().center());
            const QPoint s = save->mapToGlobal(save->rect().center());
            std::printf("ready %d %d %d %d %d %d\n", u.x(), u.y(), p.x(), p.y(), s.x(), s.y());
            std::fflush(stdout);
        });
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        const ssize_t size = ::read(0, buffer, sizeof buffer);
        if (size <= 0) {
            app.quit();
        } else if (QByteArray(buffer, int(size)).contains("freeze")) {
            std::printf("frozen\n");
            std::fflush(stdout);
            QThread::sleep(5); // clock: an application that stops answering
        }
    });
    // clock: the helper program's own event loop, ended by the test that started it
    return app.exec();
}
// clock: the helper program stops answering when the test asks it to freeze
TANDREL_TEST_HELPER("login-window", loginWindowMain);

} // namespace

bool LoginWindowProcess::start(const QString &resourceName, int slowFocusMs, Accessibility accessibility)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (slowFocusMs > 0)
        environment.insert(QStringLiteral("TANDREL_LOGIN_SLOW_FOCUS_MS"), QString::number(slowFocusMs));
    if (!resourceName.isEmpty())
        environment.insert(QStringLiteral("RESOURCE_NAME"), resourceName); // WM_CLASS instance
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("login-window"));
    environment.insert(QStringLiteral("TANDREL_LOGIN_TITLE"), windowTitle);
    if (!saveButtonName.isEmpty())
        environment.insert(QStringLiteral("TANDREL_LOGIN_SAVE_NAME"), saveButtonName);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (accessibility == Accessibility::on) {
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    } else {
        // Qt 6 joins the accessibility bus whenever the desktop says it is on;
        // without a session bus it cannot find it, like an application that
        // never speaks accessibility.
        environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        environment.insert(
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    }
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {});
    if (!process.waitForStarted(10000))
        return false;
    QByteArray line;
    if (!waitUntil([&] {
            line += process.readAllStandardOutput();
            return line.contains('\n') || process.state() == QProcess::NotRunning;
        }))
        return false;
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 7 || words[0] != "ready")
        return false;
    userField = { QString::fromLatin1(words[1]), QString::fromLatin1(words[2]) };
    passwordField = { QString::fromLatin1(words[3]), QString::fromLatin1(words[4]) };
    saveButton = { QString::fromLatin1(words[5]), QString::fromLatin1(words[6]) };
    return true;
}

bool LoginWindowProcess::freeze()
{
    process.write("freeze\n");
    QByteArray said;
    return waitUntil([&] { return (said += process.readAllStandardOutput()).contains("frozen"); });
}

LoginWindowProcess::~LoginWindowProcess()
{
    process.closeWriteChannel();
    if (!process.waitForFinished(8000)) {
        endProcess(process);
    }
}

} // namespace tandrel::test
