#pragma once

#include <QString>

#include <optional>

// What the storage rules need to know of the volume holding a path.
struct VolumeFacts
{
    QString mountPoint;
    // The mount source: a device path, "server:/export", "//host/share" or a
    // pseudo name such as "tmpfs".
    QString source;
    QString fileSystemType;
    // st_dev of the path.
    quint64 device = 0;
    // A removable, USB, SD/MMC, FireWire or Thunderbolt disk.
    bool external = false;
    // NFS, SMB/CIFS or SSHFS.
    bool network = false;
    // Kept in sync with cloud storage (rclone, GVFS drives, the sync clients' folders).
    bool cloud = false;
    // The filesystem UUID, else a non-zero statfs f_fsid, else none.
    std::optional<QString> volumeID;
    // Free bytes for this user; nullopt when the volume does not say.
    std::optional<qint64> availableBytes;

    // Same mount source (when it names a device or share) or same st_dev.
    bool isSameVolume(const VolumeFacts &other) const;
};
