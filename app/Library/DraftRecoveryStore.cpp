#include "Library/DraftRecoveryStore.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Core/TandrelLog.h"
#include "Core/TandrelStorage.h"
#include "Library/SOPRecoveryFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString folder(const QString &kind)
{
    return QDir(TandrelStorage::root()).filePath(QStringLiteral("recovery/") + kind);
}

// The slug escaped as session ids are, so no slug can name a file outside the folder.
QString fileIn(const QString &kind, const QString &slug, const QString &suffix)
{
    return QDir(folder(kind)).filePath(SOPRecoveryFileName::escapedSessionID(slug) + suffix);
}

void keep(const QString &kind, const QString &path, const QJsonObject &record)
{
    RecordFile::makeFolder(folder(kind));
    RecordFile::writeJson(path, record);
}

std::optional<QJsonObject> readRecord(const QString &path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const std::optional<QByteArray> bytes = RecordFile::read(path);
    const std::optional<QJsonObject> object = bytes ? TandrelJson::decodeObject(*bytes) : std::nullopt;
    if (!object)
        TandrelLog::line(QStringLiteral("recovery copy unreadable, left in place: ") + path);
    return object;
}

void forget(const QString &path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw FileError(path, QStringLiteral("could not be removed"));
}

} // namespace

namespace DraftRecoveryStore {

QString skillFile(const QString &slug)
{
    return fileIn(QStringLiteral("skills"), slug, QStringLiteral(".skill-recovery.json"));
}

QString promptFile(const QString &slug)
{
    return fileIn(QStringLiteral("prompts"), slug, QStringLiteral(".prompt-recovery.json"));
}

QString reviewBriefFile(const QString &sessionID)
{
    return fileIn(QStringLiteral("review-briefs"), sessionID, QStringLiteral(".brief-recovery.json"));
}

void keepSkill(const SkillDraftRecovery &recovery)
{
    keep(QStringLiteral("skills"), skillFile(recovery.skill.metadata.slug), recovery.toJson());
}

void keepPrompt(const PromptDraftRecovery &recovery)
{
    keep(QStringLiteral("prompts"), promptFile(recovery.prompt.metadata.slug), recovery.toJson());
}

void keepReviewBrief(const ReviewBriefDraftRecovery &recovery)
{
    keep(QStringLiteral("review-briefs"), reviewBriefFile(recovery.sessionID), recovery.toJson());
}

std::optional<SkillDraftRecovery> skill(const QString &slug)
{
    const std::optional<QJsonObject> object = readRecord(skillFile(slug));
    if (!object)
        return std::nullopt;
    std::optional<SkillDraftRecovery> recovery = SkillDraftRecovery::fromJson(*object);
    // A copy of another skill under this name is not this skill's.
    if (!recovery || recovery->skill.metadata.slug != slug) {
        TandrelLog::line(QStringLiteral("recovery copy not valid, left in place: ") + skillFile(slug));
        return std::nullopt;
    }
    return recovery;
}

std::optional<PromptDraftRecovery> prompt(const QString &slug)
{
    const std::optional<QJsonObject> object = readRecord(promptFile(slug));
    if (!object)
        return std::nullopt;
    std::optional<PromptDraftRecovery> recovery = PromptDraftRecovery::fromJson(*object);
    if (!recovery || recovery->prompt.metadata.slug != slug) {
        TandrelLog::line(QStringLiteral("recovery copy not valid, left in place: ") + promptFile(slug));
        return std::nullopt;
    }
    return recovery;
}

std::optional<ReviewBriefDraftRecovery> reviewBrief(const QString &sessionID)
{
    const std::optional<QJsonObject> object = readRecord(reviewBriefFile(sessionID));
    if (!object)
        return std::nullopt;
    std::optional<ReviewBriefDraftRecovery> recovery = ReviewBriefDraftRecovery::fromJson(*object);
    if (!recovery || recovery->sessionID != sessionID) {
        TandrelLog::line(QStringLiteral("recovery copy not valid, left in place: ") + reviewBriefFile(sessionID));
        return std::nullopt;
    }
    return recovery;
}

void forgetSkill(const QString &slug)
{
    forget(skillFile(slug));
}

void forgetPrompt(const QString &slug)
{
    forget(promptFile(slug));
}

void forgetReviewBrief(const QString &sessionID)
{
    forget(reviewBriefFile(sessionID));
}

} // namespace DraftRecoveryStore
