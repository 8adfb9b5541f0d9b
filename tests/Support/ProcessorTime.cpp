#include "ProcessorTime.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace ProcessorTime {

std::chrono::milliseconds of(const QString &statPath)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    // The name in parentheses may hold spaces: fields are counted after its end.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime are the stat file's 14th and 15th fields, in clock ticks.
    if (fields.size() < 13)
        return {};
    const long long ticks = fields[11].toLongLong() + fields[12].toLongLong();
    return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

std::chrono::milliseconds ofThreadsNamed(const QString &threadName)
{
    std::chrono::milliseconds total {};
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == threadName)
            total += of(tasks.filePath(task + QStringLiteral("/stat")));
    }
    return total;
}

} // namespace ProcessorTime
