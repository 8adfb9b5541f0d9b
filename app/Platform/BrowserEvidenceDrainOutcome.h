#pragma once

#include <QString>

// The result of draining a session's browser evidence at a capture stop.
struct BrowserEvidenceDrainOutcome
{
    enum class Kind { timedOut, cancelled, waiting, drained, noCompanion, noActiveSession };

    Kind kind = Kind::noActiveSession;
    // timedOut, cancelled: the frames still in flight, which were abandoned.
    int inFlightCount = 0;

    static BrowserEvidenceDrainOutcome timedOut(int inFlightCount)
    {
        return { Kind::timedOut, inFlightCount };
    }
    static BrowserEvidenceDrainOutcome cancelled(int inFlightCount)
    {
        return { Kind::cancelled, inFlightCount };
    }
    static BrowserEvidenceDrainOutcome waiting() { return { Kind::waiting, 0 }; }
    static BrowserEvidenceDrainOutcome drained() { return { Kind::drained, 0 }; }
    static BrowserEvidenceDrainOutcome noCompanion() { return { Kind::noCompanion, 0 }; }
    static BrowserEvidenceDrainOutcome noActiveSession() { return { Kind::noActiveSession, 0 }; }

    // The count only tells apart the two cases that carry it.
    bool operator==(const BrowserEvidenceDrainOutcome &other) const
    {
        if (kind != other.kind)
            return false;
        if (kind == Kind::timedOut || kind == Kind::cancelled)
            return inFlightCount == other.inFlightCount;
        return true;
    }
};
