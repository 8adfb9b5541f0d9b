#pragma once

#include <QString>

// Decides whether a block device lies on an external disk by reading sysfs
// under a given root (/sys, or a fixture tree in tests): a partition counts
// as its disk, a device-mapper device (LUKS, LVM) as its slaves; a disk is
// external when its "removable" is 1 or its device path runs through a USB,
// MMC, FireWire or Thunderbolt bus.
class BlockDeviceClassifier
{
public:
    explicit BlockDeviceClassifier(QString sysRoot = QStringLiteral("/sys"));

    // `name` as in /sys/class/block ("sdb1", "dm-0", "mmcblk0p1").
    bool isExternal(const QString &name) const;
    // The /sys/class/block name of a device node ("/dev/mapper/x" -> "dm-0");
    // empty when the source is no device node.
    static QString blockName(const QString &source);

private:
    bool isExternal(const QString &name, int depth) const;

    QString m_sysRoot;
};
