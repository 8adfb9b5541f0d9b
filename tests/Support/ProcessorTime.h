#pragma once

#include <QString>

#include <chrono>

// Processor time (user and system) that the kernel counted for processes and
// threads, read from /proc: how a test sees that something idle does not spin.
namespace ProcessorTime {

// Of the process or thread whose stat file is `statPath` (/proc/PID/stat,
// /proc/self/task/TID/stat); zero when it cannot be read.
std::chrono::milliseconds of(const QString &statPath);
// Of every thread of this process named `threadName`.
std::chrono::milliseconds ofThreadsNamed(const QString &threadName);

} // namespace ProcessorTime
