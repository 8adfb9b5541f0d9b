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

// Ends `process` and waits until it has ended: a test's clean-up, which
// leaves nothing running. Killed by its pid, which no program can refuse; or,
// `gently`, first asked to end (SIGTERM) and killed only when it has not
// within the grace.
inline void endProcess(QProcess &process, bool gently = false)
{
    if (process.state() == QProcess::NotRunning)
        return;
    if (gently) {
        process.terminate();
        if (endsWithin(process, 5000))
            return;
    }
    process.kill();
    // The deadline guards only a reap that never comes.
    if (!endsWithin(process, 30000))
        qWarning("process %lld did not end when killed", qint64(process.processId()));
}

} // namespace tandrel::test
