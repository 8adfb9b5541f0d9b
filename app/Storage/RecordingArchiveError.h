#pragma once

#include "Core/TandrelError.h"

// Every failure the archive operations raise themselves; the description is the
// whole user-facing message. File-system, decoding and cancellation errors pass
// through the operations unchanged instead.
class RecordingArchiveError : public TandrelError
{
public:
    using TandrelError::TandrelError;
    static RecordingArchiveError invalid(const QString &message) { return RecordingArchiveError(message); }
};
