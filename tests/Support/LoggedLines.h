#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace tandrel::test {

// The log lines written while one of these lives, from whichever thread writes them.
class LoggedLines
{
public:
    LoggedLines()
        : m_previous(qInstallMessageHandler(collect))
    {
        QMutexLocker locker(&lock());
        logged().clear();
    }
    ~LoggedLines() { qInstallMessageHandler(m_previous); }
    LoggedLines(const LoggedLines &) = delete;
    LoggedLines &operator=(const LoggedLines &) = delete;

    QStringList lines() const
    {
        QMutexLocker locker(&lock());
        return logged();
    }
    QStringList matching(const QString &text) const
    {
        QMutexLocker locker(&lock());
        return logged().filter(text);
    }

private:
    static QMutex &lock()
    {
        static QMutex mutex;
        return mutex;
    }
    static QStringList &logged()
    {
        static QStringList lines;
        return lines;
    }
    static void collect(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker locker(&lock());
        logged() << message;
    }

    QtMessageHandler m_previous;
};

} // namespace tandrel::test
