#include "Platform/BlockDeviceClassifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

BlockDeviceClassifier::BlockDeviceClassifier(QString sysRoot)
    : m_sysRoot(std::move(sysRoot))
{
}

bool BlockDeviceClassifier::isExternal(const QString &name) const
{
    return isExternal(name, 0);
}

bool BlockDeviceClassifier::isExternal(const QString &name, int depth) const
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || depth > 8)
        return false;
    const QString entry = m_sysRoot + QStringLiteral("/class/block/") + name;
    QString devicePath = QFileInfo(entry).canonicalFilePath();
    if (devicePath.isEmpty())
        return false;

    const QStringList slaves = QDir(devicePath + QStringLiteral("/slaves"))
                                   .entryList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    if (!slaves.isEmpty()) {
        for (const QString &slave : slaves) {
            if (isExternal(slave, depth + 1))
                return true;
        }
        return false;
    }

    if (QFileInfo::exists(devicePath + QStringLiteral("/partition")))
        devicePath = QFileInfo(devicePath).path();

    QFile removable(devicePath + QStringLiteral("/removable"));
    if (removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1")
        return true;

    const QString lower = devicePath.toLower();
    for (const char *bus : { "/usb", "/mmc", "ieee1394", "firewire", "thunderbolt" }) {
        if (lower.contains(QLatin1String(bus)))
            return true;
    }
    return false;
}

QString BlockDeviceClassifier::blockName(const QString &source)
{
    if (!source.startsWith(QStringLiteral("/dev/")))
        return {};
    const QString node = QFileInfo(source).canonicalFilePath();
    return QFileInfo(node.isEmpty() ? source : node).fileName();
}
