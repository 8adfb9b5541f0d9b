#pragma once

#include <QProcess>

namespace tandrel::test {

// Whether `process` has ended, or ends within timeoutMs. QProcess::waitForFinished
// says no for a process the event loop has already seen end (a key press, a
// waitUntil or a spin between the action that ended it and the wait), which on
// an idle machine is the usual case: that is an end as well. A process that
// never started has not ended.
[[nodiscard]] inline bool endsWithin(QProcess &process, int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return process.error() != QProcess::FailedToStart;
    return process.waitForFinished(timeoutMs) || process.state() == QProcess::NotRunning;
}

} // namespace tandrel::test
