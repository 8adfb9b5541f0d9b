#pragma once

#include "Skills/ExternalSkillReview.h"
#include "UI/Skills/ReviewDetailState.h"

class SkillReviewStore;

#include <QString>

#include <optional>

// The files tab's operations on the detail's state: list the package, choose
// the default file, load the selected one into the viewer. Failures go into
// `fileError`, never to the caller.
namespace ReviewFileLoader {

// The package folder, only when it is a folder inside the quarantine folder;
// a hand-edited record pointing elsewhere gets nothing listed or read.
std::optional<QString> reviewablePackage(const QString &packagePath, const QString &quarantineRoot);

void loadFileTree(
    ReviewDetailState &state, const SkillReviewStore &store, const std::optional<QString> &package);
// Keeps a selected path; else the overview's primary document; else the first
// file of the listing (folders come first, so: the first file at any depth).
void selectDefaultFile(ReviewDetailState &state, const SkillReviewStore &store,
    const ExternalSkillReview &review, const std::optional<QString> &package);
void loadSelectedFile(
    ReviewDetailState &state, const SkillReviewStore &store, const std::optional<QString> &package);

// The listed entry at the selected path (exact match), if any.
std::optional<ReviewFileEntry> selectedEntry(const ReviewDetailState &state);
// The selected path resolved inside the package, for "Reveal in Files".
std::optional<QString> resolvedSelection(
    const ReviewDetailState &state, const SkillReviewStore &store, const std::optional<QString> &package);

} // namespace ReviewFileLoader
