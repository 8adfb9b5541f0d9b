#pragma once

#include "Library/Prompt.h"
#include "Library/PromptLibrary.h"

#include <QList>
#include <QString>

#include <optional>

// The prompt library under <storage root>/prompts: library.json (the index,
// which decides what exists) and <slug>/PROMPT.md with <slug>/prompt.json.
// Reads are lenient; writes raise PromptStoreError, FileError or TandrelError.
namespace PromptStore {

QString promptsRoot();

// The decoded index, or the empty library when it is missing or undecodable.
PromptLibrary loadLibrary();
// Prompts of the index whose PROMPT.md reads as UTF-8, in index order.
QList<Prompt> listPrompts();
std::optional<Prompt> loadPrompt(const QString &slug);
// Writes PROMPT.md and prompt.json, sets contentHash and updatedAt, and puts
// the entry into the index (in place, or appended). Returns the prompt as stored.
Prompt save(const Prompt &prompt);
// Removes the prompt folder and every index entry with the slug.
void deletePrompt(const QString &slug);
// Writes library.json; refuses (PromptStoreError::unreadableIndex) to replace
// one that exists but cannot be decoded.
void saveLibrary(const PromptLibrary &library);
// A new prompt whose slug is SkillStore::sanitize(name).
Prompt create(const QString &name, const QString &body, const std::optional<QString> &originSkillSlug,
              const std::optional<QString> &originRelativePath);

} // namespace PromptStore
