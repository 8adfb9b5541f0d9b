#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

// What the floating recording bar shows; the bar's widgets follow `changed`.
class RecordingStatusViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString kindLabel MEMBER kindLabel NOTIFY changed)
    Q_PROPERTY(QString kindIcon MEMBER kindIcon NOTIFY changed)
    Q_PROPERTY(int elapsedSeconds MEMBER elapsedSeconds NOTIFY changed)
    Q_PROPERTY(bool isStopping MEMBER isStopping NOTIFY changed)

public:
    using QObject::QObject;

    QString kindLabel;
    QString kindIcon = QStringLiteral("record.circle");
    int elapsedSeconds = 0;
    QDateTime startedAt = QDateTime::currentDateTimeUtc();
    bool isStopping = false;
    std::optional<QString> browserModeLabel;
    // Shown under the controls: a notice while recording, the progress while
    // the capture finishes; empty hides it.
    QString statusLine;

    // "mm:ss" under an hour, "h:mm:ss" from an hour on.
    static QString formattedElapsed(int seconds);

signals:
    void changed();
};
