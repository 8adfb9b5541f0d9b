#include "Storage/RecordingStorage.h"

#include "Storage/FolderWalk.h"

#include <QFileInfo>

namespace RecordingStorage {

qint64 bytes(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    qint64 total = 0;
    FolderWalk::walk(canonical.isEmpty() ? folder : canonical, [&total](const FolderWalk::Item &item) {
        if (S_ISREG(item.status.st_mode))
            total += static_cast<qint64>(item.status.st_size);
        return FolderWalk::Visit::descend;
    });
    return total;
}

} // namespace RecordingStorage
