#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The remembered offload folder ("storage.destinationBookmark"): its path and
// the id of the volume it was on. No inode is kept: FAT and exFAT number
// their files anew at every mount.
struct DestinationBookmark
{
    QString path;
    std::optional<QString> volumeID;

    QByteArray encode() const;
    static std::optional<DestinationBookmark> decode(const QByteArray &bytes);
};
