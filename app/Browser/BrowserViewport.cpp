#include "Browser/BrowserViewport.h"

#include "Browser/BrowserRecordFields.h"

QJsonObject BrowserViewport::toJson() const
{
    QJsonObject object;
    BrowserRecordJson::putOptional(object, QStringLiteral("width"), width);
    BrowserRecordJson::putOptional(object, QStringLiteral("height"), height);
    BrowserRecordJson::putOptional(object, QStringLiteral("devicePixelRatio"), devicePixelRatio);
    BrowserRecordJson::putOptional(object, QStringLiteral("scrollX"), scrollX);
    BrowserRecordJson::putOptional(object, QStringLiteral("scrollY"), scrollY);
    return object;
}

std::optional<BrowserViewport> BrowserViewport::fromJson(const QJsonObject &object)
{
    BrowserRecordFields fields(object);
    BrowserViewport viewport;
    viewport.width = fields.optionalInt(QStringLiteral("width"));
    viewport.height = fields.optionalInt(QStringLiteral("height"));
    viewport.devicePixelRatio = fields.optionalDouble(QStringLiteral("devicePixelRatio"));
    viewport.scrollX = fields.optionalDouble(QStringLiteral("scrollX"));
    viewport.scrollY = fields.optionalDouble(QStringLiteral("scrollY"));
    if (!fields.ok())
        return std::nullopt;
    return viewport;
}
