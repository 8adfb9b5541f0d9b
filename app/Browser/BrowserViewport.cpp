#include "Browser/BrowserViewport.h"

#include "Core/RecordFields.h"

QJsonObject BrowserViewport::toJson() const
{
    QJsonObject object;
    RecordFields::insertOptional(object, QStringLiteral("width"), width);
    RecordFields::insertOptional(object, QStringLiteral("height"), height);
    RecordFields::insertOptional(object, QStringLiteral("devicePixelRatio"), devicePixelRatio);
    RecordFields::insertOptional(object, QStringLiteral("scrollX"), scrollX);
    RecordFields::insertOptional(object, QStringLiteral("scrollY"), scrollY);
    return object;
}

std::optional<BrowserViewport> BrowserViewport::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    BrowserViewport viewport;
    if (!readOptionalInteger(object, QStringLiteral("width"), viewport.width)
        || !readOptionalInteger(object, QStringLiteral("height"), viewport.height)
        || !readOptionalDouble(object, QStringLiteral("devicePixelRatio"), viewport.devicePixelRatio)
        || !readOptionalDouble(object, QStringLiteral("scrollX"), viewport.scrollX)
        || !readOptionalDouble(object, QStringLiteral("scrollY"), viewport.scrollY))
        return std::nullopt;
    return viewport;
}
