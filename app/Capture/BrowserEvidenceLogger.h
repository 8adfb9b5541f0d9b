#pragma once

#include "Library/Event.h"
#include "Platform/WebPageSnapshotSource.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

class CaptureCoordinator;

// Pins and page events of the in-app web companion, kept with the running capture.
class BrowserEvidenceLogger
{
public:
    explicit BrowserEvidenceLogger(CaptureCoordinator &coordinator)
        : m_coordinator(coordinator)
    {
    }

    void logWebPin(double ts, const QJsonObject &payload, WebPageSnapshotSource &page);
    void logWebEvent(Event::Kind kind, const QJsonObject &payload);

    // The text and number entries of a payload (booleans as "1"/"0"); maps,
    // lists and null are left out.
    static QMap<QString, QString> metaFromPayload(const QJsonObject &payload);

private:
    CaptureCoordinator &m_coordinator;
};
