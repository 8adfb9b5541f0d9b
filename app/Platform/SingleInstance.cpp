#include "Platform/SingleInstance.h"

#include "Core/PrivateFolder.h"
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
// A running Tandrel answers from its event loop, which starts once its window is made.
constexpr int ownerAnswerMs = 25000;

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
    , m_identity(m_runFolder)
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

int SingleInstance::openLock() const
{
    // The folder is the companion's too, which keeps it private; here it is only made
    // when missing, and neither it nor the lock is reached through a link.
    PrivateFolder::makeOwn(QFileInfo(m_runFolder).absolutePath());
    const QByteArray folder = QFile::encodeName(m_runFolder);
    if (::mkdir(folder.constData(), S_IRWXU) == 0)
        ::chmod(folder.constData(), S_IRWXU);
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return -1;
    const int fd = ::openat(folderFd, "Tandrel.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    const int openError = errno;
    ::close(folderFd);
    errno = openError;
    return fd;
}

SingleInstance::Role SingleInstance::claim()
{
    m_lockFd = openLock();
    if (m_lockFd < 0)
        return claimWithoutLock(QString::fromLocal8Bit(std::strerror(errno)));
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
        // A Tandrel of this home that started while the run folder could not hold
        // the lock may own the bus name: it stays the only one.
        const QString name = QString::fromLatin1(applicationId);
        switch (takeBusName()) {
        case BusName::ownHomes:
            break;
        case BusName::otherHomes:
            TandrelLog::line(QStringLiteral("the session bus name %1 is taken by another home's Tandrel (run "
                                            "folder %2)")
                                 .arg(name, m_ownerDetail));
            return Role::first;
        case BusName::unknownOwner:
            TandrelLog::line(QStringLiteral("the session bus name %1 is taken (%2)").arg(name, m_ownerDetail));
            return Role::first;
        case BusName::ours:
        case BusName::noBus:
            return Role::first;
        }
    } else if (!askFirstToComeForward()) {
        TandrelLog::line(QStringLiteral("another Tandrel is already running for this user"));
    }
    ::close(m_lockFd);
    m_lockFd = -1;
    return Role::second;
}

SingleInstance::Role SingleInstance::claimWithoutLock(const QString &lockError)
{
    TandrelLog::line(QStringLiteral("cannot open the instance lock %1: %2").arg(lockPath(), lockError));
    const QString name = QString::fromLatin1(applicationId);
    QString why;
    switch (takeBusName()) {
    case BusName::ours:
        // Any other Tandrel of this home on this bus would hold the name.
        TandrelLog::line(QStringLiteral("the session bus name %1 stands in for the lock").arg(name));
        return Role::first;
    case BusName::ownHomes:
        return Role::second;
    case BusName::noBus:
        why = QStringLiteral("there is no session bus to ask");
        break;
    case BusName::otherHomes:
        why = QStringLiteral("the session bus name %1 is held by the Tandrel of another home (run folder %2)")
                  .arg(name, m_ownerDetail);
        break;
    case BusName::unknownOwner:
        why = QStringLiteral("the session bus name %1 is held by a program that does not say which home it "
                             "serves (%2)")
                  .arg(name, m_ownerDetail);
        break;
    }
    TandrelLog::line(QStringLiteral("not starting: %1, so whether Tandrel already runs for this home cannot be "
                                    "told. Make %2 a folder you can write to (not a link or a file) and start "
                                    "Tandrel again.")
                         .arg(why, m_runFolder));
    return Role::refused;
}

SingleInstance::BusName SingleInstance::takeBusName()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return BusName::noBus;
    bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots);
    bus.registerObject(QString::fromLatin1(SingleInstanceIdentity::objectPath), &m_identity,
        QDBusConnection::ExportScriptableSlots);
    const QString name = QString::fromLatin1(applicationId);
    const auto reply = bus.interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // The lock holder's own bus address: a later start raises exactly this process.
    if (m_lockFd >= 0 && ::ftruncate(m_lockFd, 0) == 0) {
        const QByteArray address = bus.baseService().toUtf8();
        if (::pwrite(m_lockFd, address.constData(), static_cast<size_t>(address.size()), 0) < 0)
            TandrelLog::line(QStringLiteral("cannot write the instance lock %1").arg(lockPath()));
    }
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return BusName::ours;

    const QString owner = bus.interface()->serviceOwner(name).value();
    if (owner.isEmpty()) {
        m_ownerDetail = QStringLiteral("it could not be registered and has no owner");
        return BusName::unknownOwner;
    }
    // Answered once the owner's event loop runs, which may be a moment after its own start.
    const QDBusMessage call = QDBusMessage::createMethodCall(owner,
        QString::fromLatin1(SingleInstanceIdentity::objectPath),
        QString::fromLatin1(SingleInstanceIdentity::interfaceName), QStringLiteral("RunFolder"));
    const QDBusMessage answer = bus.call(call, QDBus::Block, ownerAnswerMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 1
        || answer.arguments().front().metaType() != QMetaType::fromType<QString>()) {
        m_ownerDetail = answer.type() == QDBusMessage::ErrorMessage ? answer.errorMessage()
                                                                    : QStringLiteral("no answer");
        return BusName::unknownOwner;
    }
    const QString ownerRunFolder = answer.arguments().front().toString();
    if (!SingleInstanceIdentity::sameFolder(ownerRunFolder, m_runFolder)) {
        m_ownerDetail = ownerRunFolder;
        return BusName::otherHomes;
    }
    if (!askToComeForward(owner, ownerAnswerMs))
        TandrelLog::line(QStringLiteral("another Tandrel is already running for this user"));
    return BusName::ownHomes;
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
    return askToComeForward(QString::fromUtf8(address), 5000);
}

bool SingleInstance::askToComeForward(const QString &busAddress, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(busAddress, QString::fromLatin1(objectPath),
        QString::fromLatin1(applicationInterface), QStringLiteral("Activate"));
    QVariantMap platformData;
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty())
        platformData.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(startupId));
    call << platformData;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, timeoutMs);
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
