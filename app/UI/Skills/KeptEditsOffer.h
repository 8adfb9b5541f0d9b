#pragma once

#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "UI/Skills/DraftRecoveryNotice.h"

#include <optional>

// How the skill and prompt editors handle the copy of their edits kept when
// Tandrel last ended without a chance to ask. `Entry` is a Skill or Prompt
// (`metadata.slug`), `Recovery` its kept copy (`recoveredAt`).
namespace KeptEditsOffer {

// Removes the draft's kept copy from the store (a failure is only logged: the
// copy then stays on disk) and hides the notice.
template <typename Entry, typename Recovery, typename ForgetInStore>
void forget(const std::optional<Entry> &draft, std::optional<Recovery> &recovery,
    DraftRecoveryNotice *notice, ForgetInStore forgetInStore)
{
    if (draft) {
        try {
            forgetInStore(draft->metadata.slug);
        } catch (const TandrelError &error) {
            TandrelLog::line(error.description());
        }
    }
    recovery.reset();
    notice->hide();
}

// Reads the draft's kept copy and offers it, unless it holds nothing the
// stored entry lacks, in which case it is forgotten.
template <typename Entry, typename Recovery, typename Load, typename SameAsStored, typename ForgetInStore>
void offer(const std::optional<Entry> &draft, std::optional<Recovery> &recovery, DraftRecoveryNotice *notice,
    Load load, SameAsStored sameAsStored, ForgetInStore forgetInStore)
{
    recovery.reset();
    if (draft) {
        recovery = load(draft->metadata.slug);
        if (recovery && sameAsStored(*recovery, *draft))
            forget(draft, recovery, notice, forgetInStore);
    }
    if (recovery)
        notice->offer(recovery->recoveredAt);
    else
        notice->hide();
}

} // namespace KeptEditsOffer
