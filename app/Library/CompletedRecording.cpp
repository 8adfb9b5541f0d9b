#include "Library/CompletedRecording.h"

#include "Core/TandrelJson.h"

QString CompletedRecording::makeID(const QString &sessionID, const QDateTime &completedAt)
{
    const double seconds = static_cast<double>(completedAt.toMSecsSinceEpoch()) / 1000.0;
    return sessionID + QLatin1Char('-') + TandrelJson::doubleText(seconds);
}

CompletedRecording CompletedRecording::make(Session session, RecordingTarget target, QDateTime completedAt)
{
    CompletedRecording recording;
    recording.id = makeID(session.id, completedAt);
    recording.session = std::move(session);
    recording.target = std::move(target);
    recording.completedAt = std::move(completedAt);
    return recording;
}
