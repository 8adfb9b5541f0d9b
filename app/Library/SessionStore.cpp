#include "Library/SessionStore.h"

#include "Core/PathComponent.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelStorage.h"
#include "Library/EventWriter.h"
#include "Library/SessionMeta.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>

namespace SessionStore {
namespace {

// The earliest representable date: what a folder without a readable creation
// date sorts as (last, newest first).
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

} // namespace

QString sessionsRoot()
{
    return TandrelStorage::subRoot(QStringLiteral("sessions"));
}

QString folderFor(const QString &sessionID)
{
    PathComponent::require(sessionID, QStringLiteral("session id"));
    return QDir(sessionsRoot()).filePath(sessionID);
}

QList<Session> listSessions()
{
    QList<Session> sessions;
    // Unsorted: ties on createdAt keep the order the file system lists them in.
    QDirIterator it(sessionsRoot(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isDir() || info.isSymLink() || info.fileName().startsWith(QLatin1Char('.')))
            continue;
        sessions.append(loadSession(info.filePath()));
    }
    std::stable_sort(sessions.begin(), sessions.end(),
        [](const Session &a, const Session &b) { return a.createdAt > b.createdAt; });
    return sessions;
}

Session loadSession(const QString &folder)
{
    Session session;
    session.folder = folder;
    // A move of its log's stop that never finished leaves a copy beside it.
    EventWriter::settleLeftoverCopies(QDir(folder).filePath(QStringLiteral("events.jsonl")));
    const auto meta = SessionMeta::read(QDir(folder).filePath(QStringLiteral("meta.json")));
    const QString folderName = QFileInfo(folder).fileName();
    if (meta) {
        // A stored id that could not name a folder ("..", "a/b") would make rename
        // or delete address the wrong place; the folder's own name stands in.
        session.id = PathComponent::isSafe(meta->id) ? meta->id : folderName;
        session.createdAt = meta->createdAt;
        session.kind = meta->kind;
        session.name = meta->name;
        return session;
    }
    session.id = folderName;
    const QDateTime born = QFileInfo(folder).birthTime();
    session.createdAt = born.isValid() ? born.toUTC() : distantPast();
    session.kind = SessionKind::workflow;
    return session;
}

Session rename(const QString &sessionID, const QString &name)
{
    const QString folder = folderFor(sessionID);
    if (!QFileInfo(folder).isDir())
        throw DomainError(
            QString::fromLatin1(errorDomain), 1, QStringLiteral("Session %1 was not found").arg(sessionID));
    Session session = loadSession(folder);
    const QString trimmed = name.trimmed();
    session.name = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);

    // A rename changes the name only: whatever else the record says (its
    // stop, whether a full disk cut it short) stays as it was.
    SessionMeta meta = SessionMeta::read(session.metaPath()).value_or(SessionMeta {});
    meta.id = session.id;
    meta.createdAt = session.createdAt;
    meta.kind = session.kind;
    meta.schema = 1;
    meta.name = session.name;
    RecordFile::writeJson(session.metaPath(), meta.toJson());
    return session;
}

void deleteSession(const QString &sessionID)
{
    const QString root = sessionsRoot();
    const QString folder = folderFor(sessionID);
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return;
    PathComponent::removeFolderInside(folder, root);
}

} // namespace SessionStore
