#include "Support/ScreenClockProcess.h"
#include "Support/ProcessEnd.h"
#include "Support/WhenShown.h"

#include "Support/Capture/WaitUntil.h"
#include "Support/HelperProcess.h"
#include "Support/ScreenClock.h"

#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace tandrel::test {
namespace {

class ClockWindow : public QWidget
{
public:
    ClockWindow()
    {
        // Out of the window manager's hands: it stays where it is put, on top.
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(0, 0, ScreenClock::width, ScreenClock::cellHeight);
        auto *timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this] {
            repaint();
            if (++m_ticks % 100 == 0)
                raise();
        });
        timer->start(8);
    }
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        ScreenClock::paint(painter, QDateTime::currentMSecsSinceEpoch());
        painted = true;
    }

private:
    int m_ticks = 0;
};

// Says "ready" once painted; quits when its standard input closes.
int screenClockMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    ClockWindow window;
    window.show();
    whenTrue(
        &window, [&] { return isShownOnScreen(window) && window.painted; },
        [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(0, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    // clock: the helper program's own event loop, ended by the test that started it
    return app.exec();
}
TANDREL_TEST_HELPER("screen-clock", screenClockMain);

} // namespace

bool ScreenClockProcess::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("screen-clock"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    m_process.setProcessEnvironment(environment);
    m_process.start(QCoreApplication::applicationFilePath(), {});
    if (!m_process.waitForStarted(10000))
        return false;
    QByteArray said;
    if (!waitUntil([&] {
            said += m_process.readAllStandardOutput();
            return said.contains('\n') || m_process.state() == QProcess::NotRunning;
        }))
        return false;
    return said.startsWith("ready");
}

ScreenClockProcess::~ScreenClockProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(8000)) {
        endProcess(m_process);
    }
}

} // namespace tandrel::test
