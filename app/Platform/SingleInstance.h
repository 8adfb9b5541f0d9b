#pragma once

#include "Platform/SingleInstanceIdentity.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// One Tandrel per user. A lock file in the run folder decides which process is the
// first (it works with or without a session bus, and follows the same home as the
// companion's socket); the first also owns the application id on the session bus and
// answers org.freedesktop.Application.Activate there. A later start asks the first
// to come forward and ends. When the run folder cannot hold the lock, the bus name
// decides: its owner, asked for its run folder, is either this home's Tandrel (which
// is raised) or one that leaves the question open, and then nothing is started.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static constexpr const char *applicationId = "com.olvaquin.tandrel";
    static constexpr const char *objectPath = "/com/olvaquin/tandrel";

    enum class Role {
        first,
        // Another instance runs; it was asked to come forward where a bus allowed it.
        second,
        // Whether another instance runs for this home cannot be told; the log says why.
        refused,
    };

    explicit SingleInstance(QString runFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    Role claim();

public slots:
    // The org.freedesktop.Application interface.
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platformData);
    Q_SCRIPTABLE void ActivateAction(
        const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData);

signals:
    void activationRequested();

private:
    // What came of asking for the application id on the session bus.
    enum class BusName {
        ours,
        noBus,
        // This home's Tandrel owns it; it was asked to come forward.
        ownHomes,
        otherHomes,
        // Its owner did not say which run folder it keeps.
        unknownOwner,
    };

    QString lockPath() const;
    // The lock's descriptor, or -1 with errno set.
    int openLock() const;
    Role claimWithoutLock(const QString &lockError);
    BusName takeBusName();
    bool askFirstToComeForward() const;
    static bool askToComeForward(const QString &busAddress, int timeoutMs);

    QString m_runFolder;
    SingleInstanceIdentity m_identity;
    int m_lockFd = -1;
    // Why the bus name's owner could not be placed, or where its run folder is.
    QString m_ownerDetail;
};
