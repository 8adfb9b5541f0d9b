#pragma once

#include "Core/TandrelError.h"

// A quarantine store operation that was refused.
class SkillQuarantineError : public TandrelError
{
public:
    enum class Kind {
        cannotRescan,
        invalidURL,
        reviewNotFound,
        unreadableReviews,
        reviewBusy,
        nothingCheckedOut
    };

    static SkillQuarantineError cannotRescan(const QString &reason)
    {
        return { Kind::cannotRescan, QStringLiteral("Can't rescan: ") + reason };
    }
    static SkillQuarantineError invalidURL()
    {
        return { Kind::invalidURL, QStringLiteral("Enter a valid GitHub repository URL.") };
    }
    static SkillQuarantineError reviewNotFound()
    {
        return { Kind::reviewNotFound, QStringLiteral("Review record not found.") };
    }
    // The records file exists but cannot be read: nothing may be saved over it.
    static SkillQuarantineError unreadableReviews(const QString &path)
    {
        return { Kind::unreadableReviews,
            QStringLiteral(
                "The review records in %1 can't be read. Nothing was changed; repair or move that file, "
                "then try again.")
                .arg(path) };
    }
    static SkillQuarantineError reviewBusy()
    {
        return { Kind::reviewBusy,
            QStringLiteral("Can't rescan: this review is already being rescanned or refreshed") };
    }

    // The clone succeeded yet holds no file: reviewing it would show a clean review of nothing.
    static SkillQuarantineError nothingCheckedOut(const QString &reason)
    {
        return { Kind::nothingCheckedOut, QStringLiteral("Nothing was checked out: ") + reason };
    }

    Kind kind() const { return m_kind; }

private:
    SkillQuarantineError(Kind kind, const QString &description)
        : TandrelError(description)
        , m_kind(kind)
    {
    }

    Kind m_kind;
};
