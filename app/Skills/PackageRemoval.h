#pragma once

#include <QString>

#include <optional>

// What rejecting a review did with its package folder, <quarantine>/<id>/repo.
struct PackageRemoval
{
    enum class Outcome {
        removed,
        // A link stood in the folder's place: the link went, its target was never followed.
        linkRemoved,
        alreadyGone,
        // Left where it is; reason says why.
        kept,
    };
    Outcome outcome = Outcome::removed;
    QString reason;

    // What the review screen tells the user; none when the folder simply went (or was not there).
    std::optional<QString> notice() const
    {
        switch (outcome) {
        case Outcome::removed:
        case Outcome::alreadyGone:
            return std::nullopt;
        case Outcome::linkRemoved:
            return QStringLiteral(
                "The package folder was a link. Tandrel removed the link itself and did not "
                "follow it: what it pointed to is untouched.");
        case Outcome::kept:
            return QStringLiteral("The review is rejected, but its package folder was not removed: ")
                + reason;
        }
        return std::nullopt;
    }

    bool operator==(const PackageRemoval &other) const = default;
};
