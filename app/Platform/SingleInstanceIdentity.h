#pragma once

#include <QObject>
#include <QString>

// What a running Tandrel tells a later start over the session bus: the run
// folder it keeps its lock in. A start that cannot take the lock finds out
// this way whether the bus name's owner is its own home's Tandrel.
class SingleInstanceIdentity : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.olvaquin.tandrel.Instance")

public:
    static constexpr const char *interfaceName = "com.olvaquin.tandrel.Instance";
    static constexpr const char *objectPath = "/com/olvaquin/tandrel/Instance";

    explicit SingleInstanceIdentity(QString runFolder, QObject *parent = nullptr);

    // Whether two run folders are one, whichever way their homes are spelt.
    static bool sameFolder(const QString &a, const QString &b);

public slots:
    Q_SCRIPTABLE QString RunFolder();

private:
    QString m_runFolder;
};
