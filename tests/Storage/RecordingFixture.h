#pragma once

#include "Core/TandrelJson.h"
#include "Core/TandrelStorage.h"
#include "Library/Session.h"
#include "Library/SessionMeta.h"
#include "Support/ProcessEnd.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <utime.h>

namespace tandrel::test {

// Writes a finished recording into the library's sessions folder: meta.json,
// media in video/, narration/ and voice/, documents and images.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

inline QByteArray randomBytes(qint64 size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(generator.generate() & 0xff);
    return bytes;
}

inline void writeMeta(const Session &session, bool isFinal, std::optional<QDateTime> stoppedAt = std::nullopt)
{
    SessionMeta meta;
    meta.id = session.id;
    meta.createdAt = session.createdAt;
    meta.stoppedAt = stoppedAt;
    meta.final = isFinal;
    meta.name = session.name;
    meta.kind = session.kind;
    writeFile(session.metaPath(), TandrelJson::encodePretty(meta.toJson()));
}

inline Session makeRecording(const QString &id, std::optional<QString> name = std::nullopt,
    qint64 videoBytes = 3 * 1024 * 1024 + 17, bool withMedia = true)
{
    Session session;
    session.id = id;
    session.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    session.folder = TandrelStorage::root() + QStringLiteral("/sessions/") + id;
    session.kind = SessionKind::sop;
    session.name = std::move(name);
    QDir().mkpath(session.folder);
    writeMeta(session, true, session.createdAt.addSecs(60));
    if (withMedia) {
        writeFile(session.folder + QStringLiteral("/video/walkthrough.mov"), randomBytes(videoBytes, 1));
        writeFile(session.folder + QStringLiteral("/narration/narration.caf"), randomBytes(40'000, 2));
        writeFile(session.folder + QStringLiteral("/voice/note-001.caf"), randomBytes(20'000, 3));
    }
    writeFile(session.folder + QStringLiteral("/narration/narration.txt"), "hello\n");
    writeFile(session.folder + QStringLiteral("/narration/segments.json"), "[]");
    writeFile(session.folder + QStringLiteral("/sop.json"), "{}");
    writeFile(session.folder + QStringLiteral("/sop.md"), "# SOP\n");
    writeFile(session.folder + QStringLiteral("/events.jsonl"), "{}\n");
    writeFile(session.folder + QStringLiteral("/clicks/click-001.png"), randomBytes(5000, 4));
    writeFile(session.folder + QStringLiteral("/out/SKILL.md"), "skill\n");
    writeFile(session.folder + QStringLiteral("/.hidden"), "h");
    return session;
}

// sha256sum's digest of a file, the reference the archive hashes are held to.
inline QString sha256sum(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("sha256sum"), { path });
    if (!endsWithin(process, 60'000))
        return QString();
    return QString::fromLatin1(process.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

// Relative path -> sha256sum digest of every regular file below a folder.
inline QMap<QString, QString> folderDigests(const QString &folder, const QStringList &skipTop = {})
{
    QMap<QString, QString> digests;
    QDir base(folder);
    std::function<void(const QString &)> walk = [&](const QString &dir) {
        for (const QFileInfo &info : QDir(dir).entryInfoList(
                 QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)) {
            const QString relative = base.relativeFilePath(info.filePath());
            if (!relative.contains(QLatin1Char('/')) && skipTop.contains(relative))
                continue;
            if (info.isDir() && !info.isSymLink())
                walk(info.filePath());
            else
                digests.insert(relative, sha256sum(info.filePath()));
        }
    };
    walk(folder);
    return digests;
}

inline void setModified(const QString &path, qint64 secondsSinceEpoch)
{
    struct utimbuf times
    {
        static_cast<time_t>(secondsSinceEpoch), static_cast<time_t>(secondsSinceEpoch)
    };
    ::utime(QFile::encodeName(path).constData(), &times);
}

// Every item below a folder dated back to one moment.
inline void ageFolder(const QString &folder, qint64 secondsSinceEpoch)
{
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        setModified(it.next(), secondsSinceEpoch);
}

} // namespace tandrel::test
