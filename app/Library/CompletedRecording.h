#pragma once

#include "Library/RecordingTarget.h"
#include "Library/Session.h"

#include <QDateTime>
#include <QString>

// What a finished capture hands to the library: never written to a file.
struct CompletedRecording
{
    // "<session id>-<stop time in seconds since 1970>", e.g. "...-1733909400.25" or "...-1733909400.0".
    QString id;
    Session session;
    RecordingTarget target;
    // The stop request's moment; the same instant as the final meta.json's stoppedAt.
    QDateTime completedAt;

    bool operator==(const CompletedRecording &other) const = default;

    static QString makeID(const QString &sessionID, const QDateTime &completedAt);
    static CompletedRecording make(Session session, RecordingTarget target, QDateTime completedAt);
};
