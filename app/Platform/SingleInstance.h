#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// One Tandrel per user. A lock file in the run folder decides which process is the
// first (it works with or without a session bus, and follows the same home as the
// companion's socket); the first also owns the application id on the session bus and
// answers org.freedesktop.Application.Activate there. A later start asks the first
// to come forward and ends.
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
    QString lockPath() const;
    void publishOnBus();
    bool askFirstToComeForward() const;

    QString m_runFolder;
    int m_lockFd = -1;
};
