#pragma once

#include "Library/Skill.h"
#include "Library/SkillFileEntry.h"
#include "Library/SkillFileNode.h"
#include "Library/SkillLibrary.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

// The skill vault under <storage root>/skills: library.json (the index, which
// decides what exists) and one package folder per slug with SKILL.md and
// skill.json. Synchronous, stateless; reads are lenient, writes raise
// SkillStoreError, FileError or TandrelError.
namespace SkillStore {

// ---- Slugs, front matter and hashes ----

// Lower-cased a–z, 0–9, "-" and "_"; runs of other characters become one "-";
// hyphens trimmed from both ends. May be empty.
QString sanitize(const QString &name);
// base, else base-2, base-3, ... whichever is not in existing.
QString uniqueSlug(const QString &base, const QSet<QString> &existing);
// The key's value in the text's front matter (SkillFrontMatter), trimmed;
// none when it is missing or empty.
std::optional<QString> frontmatterValue(const QString &key, const QString &text);
// "sha256:" + hex SHA-256 of the text's UTF-8 bytes.
QString contentHash(const QString &text);
// Hash of the folder's visible contents (relative path, kind byte, file bytes;
// skill.json, .git and hidden items left out). Links are hashed as their
// target when it lies inside the folder and left out otherwise; only regular
// files are read. Raises FileError when a file cannot be read.
QString packageHash(const QString &folder);
// A SKILL.md somewhere below the folder's own (node_modules, .git and hidden folders skipped).
bool containsNestedSkill(const QString &folder);

// ---- The vault ----

QString skillsRoot();
// <skills root>/<slug>; raises TandrelError for a slug that is not a safe folder name.
QString skillFolder(const QString &slug);

SkillLibrary loadLibrary();
// Held across every read-modify-write of library.json, so a publication
// recorded from a worker thread and a save on the GUI thread never drop each
// other's entry. Recursive: the store's own operations nest.
std::unique_lock<std::recursive_mutex> lockIndex();
// Writes library.json; refuses (SkillStoreError::unreadableIndex) to replace
// one that exists but cannot be decoded.
void saveLibrary(const SkillLibrary &library);
QList<Skill> listSkills();
std::optional<Skill> loadSkill(const QString &slug);
// Writes SKILL.md and skill.json, recomputes both hashes, sets updatedAt and
// merges the entry into the index. Returns the skill as stored.
Skill save(const Skill &skill);
// Removes the skill folder and every index entry with the slug.
void deleteSkill(const QString &slug);
// Stores (or clears) the publication in the entry and skill.json; nothing for an unknown slug.
void updateGitHubPublication(const QString &slug, const std::optional<GitHubPublication> &publication);
// Raises SkillStoreError::unreadableIndex when library.json exists but cannot
// be decoded, as every write over it does; a writer checks before it changes anything.
void requireWritableIndex();
// Recomputes hashes, isPackageRoot and updatedAt from the folder; none for an
// unknown slug. Raises unreadableIndex (index left unchanged) when it is damaged.
std::optional<Skill> refreshHashes(const QString &slug);

// ---- Package files ----

// Canonical package path; raises SkillStoreError::invalidRelativePath (with the
// path as given) for "", a leading "/", NUL, ".", "..", or a "skill.json" component.
QString normalizeRelativePath(const QString &path);
// <skills root>/<slug>/<normalized path>.
QString fileURL(const QString &slug, const QString &relativePath);
// Every visible item (skill.json and .git left out): folders first, then by
// path, case-insensitively.
QList<SkillFileEntry> listSkillFiles(const QString &slug);
// The children of parent (the package top when absent), each with its subtree.
QList<SkillFileNode> buildFileTree(const QList<SkillFileEntry> &entries, const std::optional<QString> &parent);
// The text of a package file, read under the write rule for links (a target
// outside the package is refused with invalidRelativePath). Regular files
// only, and never more than 1,000,001 bytes read: one over 1,000,000 bytes,
// with a NUL byte or not UTF-8 raises unsupportedTextFile with the normalized
// path; a missing or unreadable file raises FileError.
QString readTextFile(const QString &slug, const QString &relativePath);
// Each writing operation below refuses paths that would leave the package
// through a symbolic link, and ends with refreshHashes(slug). Over a damaged
// library.json each raises unreadableIndex before it changes anything.
void writeTextFile(const QString &slug, const QString &relativePath, const QString &text);
void createFile(const QString &slug, const QString &relativePath, const QString &contents);
void createFolder(const QString &slug, const QString &relativePath);
void renameEntry(const QString &slug, const QString &from, const QString &to);
void deleteEntry(const QString &slug, const QString &relativePath);

} // namespace SkillStore
