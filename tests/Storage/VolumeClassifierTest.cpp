#include "Platform/BlockDeviceClassifier.h"
#include "Platform/LinuxVolumeInspector.h"
#include "Platform/VolumeFacts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A fixture /sys: real device folders under devices/, class/block links to them.
class FakeSys
{
public:
    QString root() const { return m_dir.path(); }

    // Adds a disk at devicePath (below devices/) with its partitions.
    void addDisk(
        const QString &devicePath, const QString &name, bool removable, const QStringList &partitions = {})
    {
        const QString disk
            = m_dir.path() + QStringLiteral("/devices/") + devicePath + QLatin1Char('/') + name;
        QDir().mkpath(disk);
        write(disk + QStringLiteral("/removable"), removable ? "1\n" : "0\n");
        link(disk, name);
        for (const QString &partition : partitions) {
            QDir().mkpath(disk + QLatin1Char('/') + partition);
            write(disk + QLatin1Char('/') + partition + QStringLiteral("/partition"), "1\n");
            link(disk + QLatin1Char('/') + partition, partition);
        }
    }
    // A device-mapper device over the given block names.
    void addMapper(const QString &name, const QStringList &slaves)
    {
        const QString device = m_dir.path() + QStringLiteral("/devices/virtual/block/") + name;
        QDir().mkpath(device + QStringLiteral("/slaves"));
        write(device + QStringLiteral("/removable"), "0\n");
        for (const QString &slave : slaves)
            QFile::link(QFileInfo(m_dir.path() + QStringLiteral("/class/block/") + slave).symLinkTarget(),
                device + QStringLiteral("/slaves/") + slave);
        link(device, name);
    }

private:
    void link(const QString &target, const QString &name)
    {
        QDir().mkpath(m_dir.path() + QStringLiteral("/class/block"));
        QFile::link(target, m_dir.path() + QStringLiteral("/class/block/") + name);
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST(VolumeClassifier, TellsExternalDisksFromInternalOnes)
{
    FakeSys sys;
    sys.addDisk(QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block"),
        QStringLiteral("sdb"), false, { QStringLiteral("sdb1"), QStringLiteral("sdb2") });
    sys.addDisk(QStringLiteral("platform/fe320000.mmc/mmc_host/mmc0/mmc0:aaaa/block"),
        QStringLiteral("mmcblk0"), false, { QStringLiteral("mmcblk0p1") });
    sys.addDisk(QStringLiteral("pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0"), QStringLiteral("nvme0n1"),
        false, { QStringLiteral("nvme0n1p1"), QStringLiteral("nvme0n1p2") });
    sys.addDisk(QStringLiteral("pci0000:00/0000:00:1c.4/0000:05:00.0/thunderbolt/domain0/0-0/0-1/nvme/nvme1"),
        QStringLiteral("nvme1n1"), false, { QStringLiteral("nvme1n1p1") });
    sys.addDisk(QStringLiteral("pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block"),
        QStringLiteral("sdc"), true, { QStringLiteral("sdc1") });
    sys.addDisk(QStringLiteral("virtual/block"), QStringLiteral("loop0"), false);
    sys.addMapper(QStringLiteral("dm-0"), { QStringLiteral("sdb2") });
    sys.addMapper(QStringLiteral("dm-1"), { QStringLiteral("nvme0n1p2") });
    sys.addMapper(QStringLiteral("dm-2"), { QStringLiteral("dm-1") });

    const BlockDeviceClassifier classifier(sys.root());
    const struct
    {
        const char *name;
        bool external;
    } cases[] = {
        { "sdb", true }, // USB disk
        { "sdb1", true }, // its partition
        { "dm-0", true }, // LUKS on USB
        { "mmcblk0p1", true }, // SD card
        { "nvme0n1p1", false }, // internal NVMe
        { "dm-1", false }, // LUKS on NVMe
        { "dm-2", false }, // LVM on LUKS on NVMe
        { "nvme1n1p1", true }, // Thunderbolt enclosure
        { "sdc1", true }, // removable medium on a SATA reader
        { "loop0", false }, // loop image
        { "sdz9", false }, // unknown device
        { "../sdb", false }, // never a path
        { "", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(classifier.isExternal(QString::fromUtf8(c.name)), c.external) << c.name;
}

TEST(VolumeClassifier, BlockNamesComeFromDeviceNodesOnly)
{
    EXPECT_EQ(BlockDeviceClassifier::blockName(QStringLiteral("tmpfs")), QString());
    EXPECT_EQ(BlockDeviceClassifier::blockName(QStringLiteral("server:/export")), QString());
    EXPECT_EQ(BlockDeviceClassifier::blockName(QStringLiteral("/dev/sdq7")), QStringLiteral("sdq7"));
}

TEST(VolumeClassifier, SameVolumeBySourceOrDevice)
{
    VolumeFacts a;
    a.source = QStringLiteral("tmpfs");
    a.device = 1;
    VolumeFacts b = a;
    b.device = 2;
    EXPECT_FALSE(a.isSameVolume(b)) << "two tmpfs mounts are two volumes";
    a.source = b.source = QStringLiteral("/dev/sdb1");
    EXPECT_TRUE(a.isSameVolume(b)) << "one device mounted twice";
    b.source = QStringLiteral("/dev/sdc1");
    b.device = 1;
    EXPECT_TRUE(a.isSameVolume(b));
}

TEST(VolumeClassifier, TheLinuxInspectorReadsTheRootVolume)
{
    const VolumeFacts facts = LinuxVolumeInspector().facts(QStringLiteral("/"));
    EXPECT_EQ(facts.mountPoint, QStringLiteral("/"));
    EXPECT_FALSE(facts.fileSystemType.isEmpty());
    EXPECT_TRUE(facts.availableBytes.has_value());
    EXPECT_FALSE(facts.cloud);
    EXPECT_ANY_THROW(LinuxVolumeInspector().facts(QStringLiteral("/no/such/folder/here")));
}
