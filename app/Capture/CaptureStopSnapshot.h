#pragma once

#include "Capture/CaptureFinalizationPlan.h"
#include "Library/Event.h"
#include "Library/RecordingTarget.h"
#include "Library/Session.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The values a stop copies when it is requested; the finalization works only on these.
struct CaptureStopSnapshot
{
    std::optional<Session> session;
    QDateTime stoppedAt;
    SessionKind kind = SessionKind::workflow;
    RecordingTarget target = RecordingTarget::standalone();
    std::optional<QString> lastApp;
    std::optional<QString> lastWindow;
    std::optional<QString> lastURL;
    CaptureFinalizationPlan plan { SessionKind::workflow };
    // The capture stopped itself because its disk filled.
    bool cutShortByFullDisk = false;
    // The sound tracks that ended before the stop, each "<track> from <UTC time>".
    QStringList soundCuts;

    double stoppedAtSeconds() const { return stoppedAt.toMSecsSinceEpoch() / 1000.0; }
    // The event log's stop line.
    Event stopEvent() const
    {
        Event stop;
        stop.ts = stoppedAtSeconds();
        stop.kind = Event::Kind::stop;
        if (!soundCuts.isEmpty())
            stop.meta = QMap<QString, QString> { { QStringLiteral("soundCut"), soundCuts.join(QStringLiteral("; ")) } };
        return stop;
    }
};
