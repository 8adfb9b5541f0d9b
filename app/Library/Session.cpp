#include "Library/Session.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

Session Session::makeNew(SessionKind kind)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Session session;
    session.id = generateID(now);
    session.createdAt = now;
    session.folder = QDir(SessionStore::sessionsRoot()).filePath(session.id);
    session.kind = kind;
    RecordFile::makeFolder(session.folder);
    RecordFile::makeFolder(session.filePath(QStringLiteral("out")));
    if (kind == SessionKind::webFeedback)
        RecordFile::makeFolder(session.filePath(QStringLiteral("pins")));
    writeMeta(session, false, std::nullopt);
    return session;
}

void Session::writeMeta(const Session &session, bool isFinal, std::optional<QDateTime> stoppedAt,
    const std::optional<QString> &cutShort)
{
    const auto existing = SessionMeta::read(session.metaPath());
    SessionMeta meta;
    meta.id = session.id;
    meta.createdAt = session.createdAt;
    meta.kind = session.kind;
    meta.stoppedAt = stoppedAt ? stoppedAt : (existing ? existing->stoppedAt : std::nullopt);
    meta.final = isFinal;
    meta.schema = 1;
    meta.name = session.name ? session.name : (existing ? existing->name : std::nullopt);
    meta.cutShort = cutShort ? cutShort : (existing ? existing->cutShort : std::nullopt);
    RecordFile::writeJson(session.metaPath(), meta.toJson());
}

QString Session::generateID(const QDateTime &at)
{
    const QString stamp = at.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
    return stamp + QLatin1Char('-') + suffix;
}

std::optional<QString> Session::existingWalkthroughVideoFile() const
{
    for (const char *name : { "video/walkthrough.mov", "video/walkthrough.mp4" }) {
        const QString path = filePath(QString::fromLatin1(name));
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            return path;
    }
    return std::nullopt;
}

QString Session::filePath(const QString &relativePath) const
{
    return QDir(folder).filePath(relativePath);
}

QString Session::metaPath() const
{
    return filePath(QStringLiteral("meta.json"));
}

QString Session::eventsPath() const
{
    return filePath(QStringLiteral("events.jsonl"));
}

size_t qHash(const Session &session, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, session.id);
    seed = combine(seed, session.createdAt);
    seed = combine(seed, session.folder);
    seed = combine(seed, rawValue(session.kind));
    seed = combine(seed, session.name.has_value());
    if (session.name)
        seed = combine(seed, *session.name);
    return seed;
}
