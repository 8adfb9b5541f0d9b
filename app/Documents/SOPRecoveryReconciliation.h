#pragma once

#include "Documents/SOPRecoveryEnvelope.h"

#include <QString>

#include <optional>

// What reconciling a recovery copy with the committed sop.json found.
struct SOPRecoveryReconciliation
{
    // A copy whose edits are not in the committed document.
    std::optional<SOPRecoveryEnvelope> pendingRecovery;
    // A copy whose edits were already committed was removed.
    bool clearedCommittedRecovery = false;
    // Such a copy could not be removed and is still here.
    std::optional<QString> retainedRecoveryAt;
    std::optional<QString> clearFailureDescription;
};
