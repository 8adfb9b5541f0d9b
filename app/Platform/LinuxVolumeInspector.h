#pragma once

#include "Platform/VolumeInspector.h"

// Mount point, source and type from QStorageInfo; external disks by sysfs
// (BlockDeviceClassifier) or, for tests, the mount points listed in
// TANDREL_TEST_EXTERNAL_MOUNTS (colon-separated); the volume id from
// /dev/disk/by-uuid, else statfs.
class LinuxVolumeInspector final : public VolumeInspector
{
public:
    explicit LinuxVolumeInspector(QString sysRoot = QStringLiteral("/sys"));
    VolumeFacts facts(const QString &path) const override;

private:
    QString m_sysRoot;
};
