#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// Unsaved edits of a review brief's request.md kept when Tandrel ended
// without a chance to ask about them: the whole working text.
struct ReviewBriefDraftRecovery
{
    qint64 schema = 1;
    QDateTime recoveredAt;
    QString sessionID;
    QString text;

    bool operator==(const ReviewBriefDraftRecovery &) const = default;

    QJsonObject toJson() const;
    // schema 1, recoveredAt, sessionID and text are required.
    static std::optional<ReviewBriefDraftRecovery> fromJson(const QJsonObject &object);
};
