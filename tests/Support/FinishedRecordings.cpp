#include "Support/FinishedRecordings.h"

#include "Core/RecordFile.h"
#include "Documents/SOPDocBuilder.h"
#include "Library/SessionStore.h"

#include <QDir>

namespace tandrel::test {

Session writeFinishedRecording(
    const QString &id, SessionKind kind, const QDateTime &createdAt, qint64 seconds, std::optional<QString> name)
{
    SessionMeta meta;
    meta.id = id;
    meta.createdAt = createdAt;
    meta.stoppedAt = createdAt.addSecs(seconds);
    meta.final = true;
    meta.kind = kind;
    meta.name = std::move(name);
    const QString folder = QDir(SessionStore::sessionsRoot()).filePath(id);
    QDir().mkpath(folder);
    RecordFile::writeJson(folder + QStringLiteral("/meta.json"), meta.toJson());
    return SessionStore::loadSession(folder);
}

Session writeSOPRecording(const QString &id, SOPDocument document)
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const Session session = writeFinishedRecording(id, SessionKind::sop, start, 120);
    document.createdAt = start;
    SOPDocBuilder::save(document, session);
    return session;
}

SOPDocument sopWithSteps(const QString &title, const QStringList &instructions)
{
    SOPDocument document;
    document.title = title;
    for (qsizetype index = 0; index < instructions.size(); ++index) {
        SOPStep step;
        step.id = QStringLiteral("step-%1").arg(index + 1);
        step.instruction = instructions[index];
        document.steps.append(step);
    }
    return document;
}

std::optional<Session> onlySession()
{
    const QList<Session> sessions = SessionStore::listSessions();
    if (sessions.size() != 1)
        return std::nullopt;
    return sessions.first();
}

} // namespace tandrel::test
