#pragma once

#include <QString>

// The answer of a pending-save attempt: go ahead (clear), or the open SOP
// editor could not save (failed, with whether a recovery copy is on disk).
struct PendingSaveAttempt
{
    enum class Outcome { clear, failed };
    enum class Recovery { notWritten, written };

    Outcome outcome = Outcome::clear;
    QString sessionID;
    Recovery recovery = Recovery::notWritten;

    static PendingSaveAttempt clear() { return {}; }
    static PendingSaveAttempt failed(QString sessionID, bool recoveryWritten)
    {
        return { Outcome::failed, std::move(sessionID),
            recoveryWritten ? Recovery::written : Recovery::notWritten };
    }

    bool isClear() const { return outcome == Outcome::clear; }
    bool isFailed() const { return outcome == Outcome::failed; }
    bool recoveryWritten() const { return recovery == Recovery::written; }

    bool operator==(const PendingSaveAttempt &other) const = default;
};
