#pragma once

#include "Documents/SOPRecoveryEnvelope.h"

#include <QString>

#include <optional>

// What protecting the editor's current document came to.
struct SOPRecoveryProtectionResult
{
    enum class Kind {
        protectedCopy, // a copy equal to the document is on disk (envelope: as read back)
        conflict, // a valid copy with another document was kept; nothing written (envelope: that copy)
        invalidExisting, // a file is there but unreadable or invalid; left alone (path, message)
        failed, // writing or verifying failed (path, message)
    };

    Kind kind = Kind::failed;
    std::optional<SOPRecoveryEnvelope> envelope;
    QString path;
    QString message;

    bool isProtected() const { return kind == Kind::protectedCopy; }
};
