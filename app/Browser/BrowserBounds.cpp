#include "Browser/BrowserBounds.h"

#include "Core/RecordFields.h"

QJsonObject BrowserBounds::toJson() const
{
    return { { QStringLiteral("x"), x }, { QStringLiteral("y"), y }, { QStringLiteral("width"), width },
        { QStringLiteral("height"), height } };
}

std::optional<BrowserBounds> BrowserBounds::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    BrowserBounds bounds;
    if (!readDouble(object, QStringLiteral("x"), bounds.x)
        || !readDouble(object, QStringLiteral("y"), bounds.y)
        || !readDouble(object, QStringLiteral("width"), bounds.width)
        || !readDouble(object, QStringLiteral("height"), bounds.height))
        return std::nullopt;
    return bounds;
}
