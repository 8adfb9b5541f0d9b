#pragma once

#include "Skills/ExternalSkillReview.h"
#include "UI/Skills/ReviewDetailState.h"
#include "UI/Skills/SymbolLook.h"

#include <QList>

// The review detail's rules, apart from its widgets: which buttons work, what
// the header counts, and what a new record resets.
namespace ReviewDetailRules {

struct HeaderActions
{
    bool rescan = false;
    bool pullFresh = false;
    bool reveal = true;
    bool operator==(const HeaderActions &other) const = default;
};

struct DecisionActions
{
    bool copyPackagePath = false;
    bool keepQuarantined = false;
    bool approve = false;
    bool reject = false;
    bool operator==(const DecisionActions &other) const = default;
};

// Pull Fresh needs an address with a scheme: a review made from a local folder has nothing to pull.
HeaderActions headerActions(const ExternalSkillReview &review, bool isRescanning);
DecisionActions decisionActions(ExternalSkillReviewStatus status, bool isRescanning);

// The header's count labels in their order, each "<count> <word>" with its symbol.
QList<SymbolLook> headerCounts(const ExternalSkillReview &review);

// What to do after the reset rules ran.
enum class AfterRecord { nothing, reloadFiles };

// First appearance: the notes draft takes the record's notes.
AfterRecord appear(ReviewDetailState &state, const ExternalSkillReview &review);
// The shown record was replaced by `next` (maybe the same review re-read).
AfterRecord recordChanged(
    ReviewDetailState &state, const ExternalSkillReview &previous, const ExternalSkillReview &next);

} // namespace ReviewDetailRules
