#include "Platform/SingleInstance.h"

#include "Core/TandrelLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *applicationInterface = "org.freedesktop.Application";

QByteArray readAll(int fd)
{
    QByteArray text;
    char buffer[256];
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return text;
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<qsizetype>(got));
    return text;
}

} // namespace

SingleInstance::SingleInstance(QString runFolder, QObject *parent)
    : QObject(parent)
    , m_runFolder(std::move(runFolder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd); // Releases the lock.
}

QString SingleInstance::lockPath() const
{
    return QDir(m_runFolder).filePath(QStringLiteral("Tandrel.lock"));
}

SingleInstance::Role SingleInstance::claim()
{
    // The folder is the companion's too, which keeps it private; here it is only made
    // when missing, and neither it nor the lock is reached through a link.
    QDir().mkpath(QFileInfo(m_runFolder).absolutePath());
    const QByteArray folder = QFile::encodeName(m_runFolder);
    ::mkdir(folder.constData(), 0700);
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd >= 0) {
        m_lockFd = ::openat(folderFd, "Tandrel.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        ::close(folderFd);
    }
    if (m_lockFd < 0) {
        // Without a lock nothing can be decided; running beats refusing to start.
        TandrelLog::line(QStringLiteral("cannot open the instance lock %1: %2")
                             .arg(lockPath(), QString::fromLocal8Bit(std::strerror(errno))));
        publishOnBus();
        return Role::first;
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
        publishOnBus();
        return Role::first;
    }
    if (!askFirstToComeForward())
        TandrelLog::line(QStringLiteral("another Tandrel is already running for this user"));
    ::close(m_lockFd);
    m_lockFd = -1;
    return Role::second;
}

void SingleInstance::publishOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots);
    const auto reply = bus.interface()->registerService(QString::fromLatin1(applicationId),
        QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        TandrelLog::line(QStringLiteral("the session bus name %1 is taken by another home's Tandrel")
                             .arg(QString::fromLatin1(applicationId)));
    // The lock holder's own bus address: a later start raises exactly this process.
    if (m_lockFd >= 0 && ::ftruncate(m_lockFd, 0) == 0) {
        const QByteArray name = bus.baseService().toUtf8();
        if (::pwrite(m_lockFd, name.constData(), static_cast<size_t>(name.size()), 0) < 0)
            TandrelLog::line(QStringLiteral("cannot write the instance lock %1").arg(lockPath()));
    }
}

bool SingleInstance::askFirstToComeForward() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The first writes its bus address just after taking the lock.
    QByteArray address = readAll(m_lockFd).trimmed();
    const QDeadlineTimer deadline(2000);
    while (address.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(50);
        address = readAll(m_lockFd).trimmed();
    }
    if (address.isEmpty())
        return false;
    QDBusMessage call
        = QDBusMessage::createMethodCall(QString::fromUtf8(address), QString::fromLatin1(objectPath),
            QString::fromLatin1(applicationInterface), QStringLiteral("Activate"));
    QVariantMap platformData;
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty())
        platformData.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(startupId));
    call << platformData;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Activate(const QVariantMap &)
{
    emit activationRequested();
}

void SingleInstance::Open(const QStringList &, const QVariantMap &)
{
    emit activationRequested();
}

void SingleInstance::ActivateAction(const QString &, const QVariantList &, const QVariantMap &)
{
    emit activationRequested();
}
