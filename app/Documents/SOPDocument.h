#pragma once

#include "Documents/SOPSourceMedia.h"
#include "Documents/SOPStep.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The SOP of one session, stored as its sop.json. The edit operations find a
// step by id (the first one when ids repeat) and leave the document unchanged
// when a request does not apply.
struct SOPDocument
{
    qint64 schema = 1;
    QString sessionID;
    QString title;
    QString purpose;
    QStringList prerequisites;
    QStringList completionCriteria;
    QStringList notes;
    QDateTime createdAt;
    QDateTime updatedAt;
    QList<SOPStep> steps;
    SOPSourceMedia sourceMedia;

    // Exchanges the step with the one `offset` places away.
    bool moveStep(const QString &id, qint64 offset);
    // Inserts a copy right after the original; absent when newID is taken or id is unknown.
    std::optional<QString> duplicateStep(const QString &id, const QString &newID);
    // A blank action step after `after` (at the end when absent or unknown).
    std::optional<QString> addManualStep(const std::optional<QString> &after, const QString &newID);
    // Returns the id of the step that takes the removed one's place (or the new last one).
    std::optional<QString> deleteStep(const QString &id);
    bool setStepIncluded(const QString &id, bool included);

    QJsonObject toJson() const;
    static std::optional<SOPDocument> fromJson(const QJsonObject &object);
    // Raises DocumentDecodingError naming what is wrong.
    static SOPDocument decode(const QJsonObject &object);

    bool operator==(const SOPDocument &) const = default;

private:
    qsizetype indexOfStep(const QString &id) const;
};
