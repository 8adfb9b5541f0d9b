#include "Storage/DriveFullError.h"

#include "Platform/VolumeInspector.h"
#include "Storage/ByteCountText.h"

#include <QStorageInfo>

namespace {

QString noun(TransferOperation operation)
{
    switch (operation) {
    case TransferOperation::documents:
    case TransferOperation::complete:
        return QStringLiteral("export");
    case TransferOperation::offload:
        return QStringLiteral("offload");
    case TransferOperation::restore:
        return QStringLiteral("restore");
    }
    return QStringLiteral("transfer");
}

} // namespace

qint64 DriveFullError::footprint(const QList<qint64> &fileSizes, qint64 blockSize)
{
    const qint64 block = blockSize > 0 ? blockSize : 1;
    qint64 total = 0;
    for (const qint64 size : fileSizes)
        total += (size + block - 1) / block * block;
    return total;
}

DriveFullError DriveFullError::measure(
    TransferOperation operation, const QString &path, const std::optional<QList<qint64>> &fileSizes)
{
    QString drive = path;
    std::optional<qint64> shortfall;
    try {
        const VolumeFacts facts = VolumeInspector::current().facts(path);
        if (!facts.mountPoint.isEmpty())
            drive = facts.mountPoint;
        if (fileSizes && facts.availableBytes) {
            const qint64 needed = footprint(*fileSizes, QStorageInfo(path).blockSize());
            if (needed > *facts.availableBytes)
                shortfall = needed - *facts.availableBytes;
        }
    } catch (const TandrelError &) {
        // The drive went away since: it can still be named by the path.
    }
    if (shortfall)
        return DriveFullError(
            QStringLiteral("The drive at %1 is full. This %2 needs %3 more free space there.")
                .arg(drive, noun(operation), ByteCountText::format(*shortfall)));
    return DriveFullError(
        QStringLiteral("The drive at %1 is full. Free some space there and try the %2 again.")
            .arg(drive, noun(operation)));
}
