#pragma once

#include <QString>

// The answer of a pending-save attempt: go ahead (clear); the open SOP
// editor could not save (failed, with whether a recovery copy is on disk); or
// an editor that asks for itself kept its edits (declined: the user chose to
// stay, or the save failed and the editor shows why), which needs no alert.
struct PendingSaveAttempt
{
    enum class Outcome { clear, failed, declined };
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

    static PendingSaveAttempt declined() { return { Outcome::declined, {}, Recovery::notWritten }; }

    bool isClear() const { return outcome == Outcome::clear; }
    // The move must not go ahead (failed or declined).
    bool isFailed() const { return outcome != Outcome::clear; }
    bool isDeclined() const { return outcome == Outcome::declined; }
    bool recoveryWritten() const { return recovery == Recovery::written; }

    bool operator==(const PendingSaveAttempt &other) const = default;
};
