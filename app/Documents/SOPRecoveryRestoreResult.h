#pragma once

#include "Documents/SOPDocument.h"

#include <QString>

#include <optional>

// A recovery copy committed into sop.json; the copy may have stayed behind.
struct SOPRecoveryRestoreResult
{
    SOPDocument document;
    std::optional<QString> recoveryRetainedAt;
    std::optional<QString> clearFailureDescription;
};
