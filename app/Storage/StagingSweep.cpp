#include "Storage/StagingSweep.h"

#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Storage/ByteCountText.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/StagingFolder.h"

#include <QDir>

namespace StagingSweep {

qint64 sweep(const QString &folder, const QString &prefix)
{
    qint64 total = 0;
    const QStringList names = QDir(folder).entryList({ prefix + QLatin1Char('*') },
        QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (!StagingFolder::isStagingName(name, prefix))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        try {
            const std::optional<qint64> freed = StagingFolder::removeUnowned(path);
            if (!freed)
                continue;
            total += *freed;
            TandrelLog::line(QStringLiteral("Removed %1, left by an interrupted transfer; freed %2 (%3 bytes).")
                                 .arg(path, ByteCountText::format(*freed))
                                 .arg(*freed));
        } catch (const TandrelError &error) {
            TandrelLog::line(
                QStringLiteral("Could not remove %1, left by an interrupted transfer: %2").arg(path, error.description()));
        }
    }
    return total;
}

qint64 sweepRecordings(const QList<Session> &sessions)
{
    qint64 total = 0;
    for (const Session &session : sessions)
        total += sweep(session.folder, RecordingArchiveNames::restoreStagingPrefix);
    return total;
}

} // namespace StagingSweep
