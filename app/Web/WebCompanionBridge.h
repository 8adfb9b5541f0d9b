#pragma once

#include <QJsonValue>
#include <QObject>

// The object the page script reaches as "tandrel" on the web channel. It is
// registered for Tandrel's isolated script world only.
class WebCompanionBridge : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE void postMessage(const QJsonValue &body) { emit messagePosted(body); }

signals:
    void messagePosted(const QJsonValue &body);
};
