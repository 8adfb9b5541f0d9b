#include "Library/KeptRecordingFiles.h"

#include <QDir>
#include <QFileInfo>

namespace KeptRecordingFiles {

namespace {

// The sound files a folder of the session holds (narration, voice notes),
// whatever their format.
int soundFilesIn(const Session &session, const QString &folder)
{
    static const QStringList sound { QStringLiteral("*.caf"), QStringLiteral("*.wav"), QStringLiteral("*.m4a"),
        QStringLiteral("*.ogg"), QStringLiteral("*.flac") };
    return static_cast<int>(QDir(session.filePath(folder)).entryList(sound, QDir::Files).size());
}

} // namespace

QStringList names(const Session &session)
{
    QStringList kept;
    if (session.existingWalkthroughVideoFile())
        kept << QStringLiteral("movie");
    if (QFileInfo::exists(session.eventsPath()))
        kept << QStringLiteral("event log");
    if (soundFilesIn(session, QStringLiteral("narration")) > 0)
        kept << QStringLiteral("narration");
    if (const int notes = soundFilesIn(session, QStringLiteral("voice")); notes > 0)
        kept << (notes == 1 ? QStringLiteral("voice note") : QStringLiteral("%1 voice notes").arg(notes));
    return kept;
}

QString joined(const QStringList &names)
{
    if (names.size() <= 1)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

QString sentence(const Session &session, const QString &qualifier)
{
    const QStringList kept = names(session);
    if (kept.isEmpty())
        return QStringLiteral("Nothing it recorded%1 is left in its folder.").arg(qualifier);
    const bool one = kept.size() == 1 && !kept.first().front().isDigit();
    return QStringLiteral("Its %1%2 %3 kept in its folder.")
        .arg(joined(kept), qualifier, one ? QStringLiteral("is") : QStringLiteral("are"));
}

} // namespace KeptRecordingFiles
