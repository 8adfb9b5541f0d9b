#include "Browser/BrowserBounds.h"

#include "Browser/BrowserRecordFields.h"

QJsonObject BrowserBounds::toJson() const
{
    return { { QStringLiteral("x"), x },
             { QStringLiteral("y"), y },
             { QStringLiteral("width"), width },
             { QStringLiteral("height"), height } };
}

std::optional<BrowserBounds> BrowserBounds::fromJson(const QJsonObject &object)
{
    BrowserRecordFields fields(object);
    BrowserBounds bounds;
    bounds.x = fields.requiredDouble(QStringLiteral("x"));
    bounds.y = fields.requiredDouble(QStringLiteral("y"));
    bounds.width = fields.requiredDouble(QStringLiteral("width"));
    bounds.height = fields.requiredDouble(QStringLiteral("height"));
    if (!fields.ok())
        return std::nullopt;
    return bounds;
}
