#pragma once

#include "Skills/ExternalSkillReview.h"
#include "Skills/PackageRemoval.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

// Outside skill repositories under review: each cloned untrusted into
// <quarantine>/<ID>/repo, stripped of execute bits, scanned, summarised and
// recorded in <quarantine>/reviews.json.
//
// Blocking; start, rescan and refresh belong on background threads. They
// stop at their next step once the thread's CancelToken is cancelled (a clone
// at once) and raise WorkCancelled, leaving no new folder behind. Every
// change to reviews.json is one load-modify-save under a process-wide lock,
// never held while git or the scanner runs; at most one rescan or refresh
// per review runs at a time.
namespace SkillQuarantineStore {

// <storage root>/quarantine, created (0700) on every read; a failure is ignored.
QString root();
QString reviewsFilePath();

// Newest updatedAt first. Lenient: a missing, unreadable or undecodable file is an empty list.
QList<ExternalSkillReview> loadReviews();
// Replaces reviews.json atomically with exactly these records (under the
// store's lock, so it never interleaves with an operation's load and save).
void saveReviews(const QList<ExternalSkillReview> &reviews);

// Clones, scans and records a new review; quarantined when a finding is critical.
// Raises SkillQuarantineError::invalidURL before any folder exists for an
// address that is not https, ssh or git, and unreadableReviews when
// reviews.json exists but cannot be read (its bytes stay as they are).
ExternalSkillReview startReview(const QString &repositoryURL);

void quarantineReview(const QUuid &id, const std::optional<QString> &notes);
void approveReview(const QUuid &id, const std::optional<QString> &notes);
// Also removes <quarantine>/<id>/repo, and nothing else: a link in its place
// is removed itself, never followed; says what became of the folder.
PackageRemoval rejectReview(const QUuid &id, const std::optional<QString> &notes);

ExternalSkillReview rescanReview(const QUuid &id);
// Clones afresh beside the old copy, scans the fresh copy, then swaps and saves.
ExternalSkillReview refreshReview(const QUuid &id);

// How long a git run may take before it is stopped, and how long a clone may
// print nothing before it ends with "The server stopped answering." (tests shorten both).
inline constexpr std::chrono::seconds defaultSilenceLimit { 60 };
void setCommandTimeout(std::chrono::milliseconds timeout);
void setSilenceLimit(std::chrono::milliseconds limit);

// Test seams: called with the folder about to be scanned, and before each
// save of reviews.json; throwing from them injects a failure there.
void setBeforeScanHook(std::function<void(const QString &package)> hook);
void setBeforeSaveHook(std::function<void()> hook);

} // namespace SkillQuarantineStore
