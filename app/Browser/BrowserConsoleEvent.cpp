#include "Browser/BrowserConsoleEvent.h"

#include "Browser/BrowserRecordFields.h"

QJsonObject BrowserConsoleEvent::toJson() const
{
    QJsonObject object { { QStringLiteral("timestamp"), timestamp },
                         { QStringLiteral("level"), level },
                         { QStringLiteral("text"), text } };
    BrowserRecordJson::putOptional(object, QStringLiteral("source"), source);
    BrowserRecordJson::putOptional(object, QStringLiteral("stack"), stack);
    return object;
}

std::optional<BrowserConsoleEvent> BrowserConsoleEvent::fromJson(const QJsonObject &object)
{
    BrowserRecordFields fields(object);
    BrowserConsoleEvent event;
    event.timestamp = fields.requiredDouble(QStringLiteral("timestamp"));
    event.level = fields.requiredString(QStringLiteral("level"));
    event.text = fields.requiredString(QStringLiteral("text"));
    event.source = fields.optionalString(QStringLiteral("source"));
    event.stack = fields.optionalString(QStringLiteral("stack"));
    if (!fields.ok())
        return std::nullopt;
    return event;
}
