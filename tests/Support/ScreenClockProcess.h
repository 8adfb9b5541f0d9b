#pragma once

#include <QProcess>

namespace tandrel::test {

// A window in a child process of the test binary that shows the wall clock
// (ScreenClock) at the top-left corner of the screen, above every other window,
// repainted every few milliseconds. Closed on destruction.
class ScreenClockProcess
{
public:
    ScreenClockProcess() = default;
    ~ScreenClockProcess();
    ScreenClockProcess(const ScreenClockProcess &) = delete;
    ScreenClockProcess &operator=(const ScreenClockProcess &) = delete;

    // Waits until the clock has been painted on screen.
    bool start();

private:
    QProcess m_process;
};

} // namespace tandrel::test
