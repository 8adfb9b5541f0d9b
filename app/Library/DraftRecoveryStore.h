#pragma once

#include "Library/PromptDraftRecovery.h"
#include "Library/SkillDraftRecovery.h"

#include <QString>

#include <optional>

// Recovery copies of skill and prompt editor drafts, one file per skill or
// prompt under <storage root>/recovery/skills and recovery/prompts. A copy is
// only ever written at an end that could not ask, and only removed when the
// user restores or discards it, so it never replaces anything in the vault.
namespace DraftRecoveryStore {

QString skillFile(const QString &slug);
QString promptFile(const QString &slug);

// Replace any copy of the same skill or prompt. Raise FileError or TandrelError.
void keepSkill(const SkillDraftRecovery &recovery);
void keepPrompt(const PromptDraftRecovery &recovery);

// nullopt when there is none; an unreadable copy is logged and left on disk.
std::optional<SkillDraftRecovery> skill(const QString &slug);
std::optional<PromptDraftRecovery> prompt(const QString &slug);

// Nothing to do when there is no copy. Raise FileError.
void forgetSkill(const QString &slug);
void forgetPrompt(const QString &slug);

} // namespace DraftRecoveryStore
