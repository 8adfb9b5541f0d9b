#pragma once

#include "Library/PromptDraftRecovery.h"
#include "Library/ReviewBriefDraftRecovery.h"
#include "Library/SkillDraftRecovery.h"

#include <QString>

#include <optional>

// Recovery copies of skill, prompt and review brief editor drafts, one file per
// skill, prompt or recording under <storage root>/recovery/skills,
// recovery/prompts and recovery/review-briefs. A copy is
// only ever written at an end that could not ask, and only removed when the
// user restores or discards it, so it never replaces anything in the vault.
namespace DraftRecoveryStore {

QString skillFile(const QString &slug);
QString promptFile(const QString &slug);
QString reviewBriefFile(const QString &sessionID);

// Replace any copy of the same skill or prompt. Raise FileError or TandrelError.
void keepSkill(const SkillDraftRecovery &recovery);
void keepPrompt(const PromptDraftRecovery &recovery);
void keepReviewBrief(const ReviewBriefDraftRecovery &recovery);

// nullopt when there is none; an unreadable copy is logged and left on disk.
std::optional<SkillDraftRecovery> skill(const QString &slug);
std::optional<PromptDraftRecovery> prompt(const QString &slug);
std::optional<ReviewBriefDraftRecovery> reviewBrief(const QString &sessionID);

// Nothing to do when there is no copy. Raise FileError.
void forgetSkill(const QString &slug);
void forgetPrompt(const QString &slug);
void forgetReviewBrief(const QString &sessionID);

} // namespace DraftRecoveryStore
