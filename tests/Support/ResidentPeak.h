#pragma once

#include "Platform/ProcessHeap.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace tandrel::test {

// A field of /proc/self/status in KiB; -1 when it cannot be read.
inline std::int64_t processStatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The most resident memory `work` added at any moment, in bytes; -1 when the
// peak cannot be read.
inline std::int64_t residentPeakGrowth(const std::function<void()> &work)
{
    ProcessHeap::releaseFreePages();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // "5" starts the peak anew from what is resident now.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const std::int64_t before = processStatusKiB("VmRSS:");
    work();
    const std::int64_t peak = processStatusKiB("VmHWM:");
    if (before < 0 || peak < 0)
        return -1;
    // The peak is taken in pages a moment after the reset: a few KiB below
    // the resident size read just after it means no growth.
    return std::max<std::int64_t>(0, (peak - before) * 1024);
}

} // namespace tandrel::test
