#include "Browser/BrowserConsoleEvent.h"

#include "Core/RecordFields.h"

QJsonObject BrowserConsoleEvent::toJson() const
{
    QJsonObject object { { QStringLiteral("timestamp"), timestamp }, { QStringLiteral("level"), level },
        { QStringLiteral("text"), text } };
    RecordFields::insertOptional(object, QStringLiteral("source"), source);
    RecordFields::insertOptional(object, QStringLiteral("stack"), stack);
    return object;
}

std::optional<BrowserConsoleEvent> BrowserConsoleEvent::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    BrowserConsoleEvent event;
    if (!readDouble(object, QStringLiteral("timestamp"), event.timestamp)
        || !readString(object, QStringLiteral("level"), event.level)
        || !readString(object, QStringLiteral("text"), event.text)
        || !readOptionalString(object, QStringLiteral("source"), event.source)
        || !readOptionalString(object, QStringLiteral("stack"), event.stack))
        return std::nullopt;
    return event;
}
