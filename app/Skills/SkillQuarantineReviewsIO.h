#pragma once

#include "Skills/ExternalSkillReview.h"

#include <QList>

#include <mutex>
#include <optional>

// The store's own read of reviews.json, which tells an unreadable file from a
// missing one, so that no change is ever saved over records it could not read.
namespace SkillQuarantineReviewsIO {

// Newest first; an empty list when the file does not exist, nullopt when it
// exists but cannot be read or decoded.
std::optional<QList<ExternalSkillReview>> readStrict();
// Replaces the file atomically; the caller holds recordsMutex().
void write(const QList<ExternalSkillReview> &reviews);

// Guards every load-modify-save of reviews.json; never held across git or a scan.
std::mutex &recordsMutex();

} // namespace SkillQuarantineReviewsIO
