#include "Platform/LinuxVolumeInspector.h"

#include "Core/TandrelError.h"
#include "Platform/BlockDeviceClassifier.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace {

bool isNetworkType(const QString &type)
{
    static const QStringList types { QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"),
        QStringLiteral("smb3"), QStringLiteral("smbfs"), QStringLiteral("fuse.sshfs") };
    return types.contains(type);
}

bool isInsideFolder(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool isCloud(const QString &path, const QString &type)
{
    if (type == QStringLiteral("fuse.rclone"))
        return true;
    if (path.contains(QStringLiteral("/gvfs/google-drive:"))
        || path.contains(QStringLiteral("/gvfs/onedrive:")))
        return true;
    const QString home = QDir::homePath();
    for (const char *folder : { "Dropbox", "OneDrive", "Nextcloud" }) {
        if (isInsideFolder(path, home + QLatin1Char('/') + QLatin1String(folder)))
            return true;
    }
    return false;
}

std::optional<QString> uuidOf(const QString &source)
{
    if (!source.startsWith(QStringLiteral("/dev/")))
        return std::nullopt;
    const QString device = QFileInfo(source).canonicalFilePath();
    const QDir byUuid(QStringLiteral("/dev/disk/by-uuid"));
    for (const QFileInfo &link : byUuid.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (!device.isEmpty() && link.canonicalFilePath() == device)
            return link.fileName();
    }
    return std::nullopt;
}

std::optional<QString> fsidOf(const QByteArray &nativePath)
{
    struct statfs status
    {
    };
    if (::statfs(nativePath.constData(), &status) != 0)
        return std::nullopt;
    int words[2];
    static_assert(sizeof words == sizeof status.f_fsid);
    std::memcpy(words, &status.f_fsid, sizeof words);
    if (words[0] == 0 && words[1] == 0)
        return std::nullopt;
    return QStringLiteral("fsid:%1%2")
        .arg(static_cast<quint32>(words[0]), 8, 16, QLatin1Char('0'))
        .arg(static_cast<quint32>(words[1]), 8, 16, QLatin1Char('0'));
}

bool listedAsTestExternal(const QString &mountPoint)
{
    const QString listed = qEnvironmentVariable("TANDREL_TEST_EXTERNAL_MOUNTS");
    if (listed.isEmpty())
        return false;
    for (const QString &entry : listed.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString canonical = QFileInfo(entry).canonicalFilePath();
        if (!canonical.isEmpty() && canonical == mountPoint)
            return true;
    }
    return false;
}

} // namespace

LinuxVolumeInspector::LinuxVolumeInspector(QString sysRoot)
    : m_sysRoot(std::move(sysRoot))
{
}

VolumeFacts LinuxVolumeInspector::facts(const QString &path) const
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status
    {
    };
    if (::stat(native.constData(), &status) != 0)
        throw FileError(path, QString::fromLocal8Bit(std::strerror(errno)));

    QStorageInfo storage(path);
    VolumeFacts facts;
    facts.device = static_cast<quint64>(status.st_dev);
    facts.mountPoint = storage.rootPath();
    facts.source = QString::fromLocal8Bit(storage.device());
    facts.fileSystemType = QString::fromLocal8Bit(storage.fileSystemType());
    facts.network = isNetworkType(facts.fileSystemType);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    facts.cloud = isCloud(canonical.isEmpty() ? path : canonical, facts.fileSystemType);
    facts.external = listedAsTestExternal(facts.mountPoint)
        || BlockDeviceClassifier(m_sysRoot).isExternal(BlockDeviceClassifier::blockName(facts.source));
    facts.volumeID = uuidOf(facts.source);
    if (!facts.volumeID)
        facts.volumeID = fsidOf(native);
    const qint64 available = storage.isValid() ? storage.bytesAvailable() : -1;
    if (available >= 0)
        facts.availableBytes = available;
    return facts;
}
