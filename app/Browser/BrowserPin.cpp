#include "Browser/BrowserPin.h"

#include "Browser/BrowserRecordFields.h"

using BrowserRecordJson::putOptional;

QJsonObject BrowserPin::toJson() const
{
    QJsonObject object { { QStringLiteral("index"), static_cast<double>(index) },
                         { QStringLiteral("timestamp"), timestamp } };
    putOptional(object, QStringLiteral("url"), url);
    putOptional(object, QStringLiteral("title"), title);
    putOptional(object, QStringLiteral("tagName"), tagName);
    putOptional(object, QStringLiteral("selector"), selector);
    putOptional(object, QStringLiteral("role"), role);
    putOptional(object, QStringLiteral("ariaName"), ariaName);
    if (bounds)
        object.insert(QStringLiteral("bounds"), bounds->toJson());
    if (viewport)
        object.insert(QStringLiteral("viewport"), viewport->toJson());
    putOptional(object, QStringLiteral("colorScheme"), colorScheme);
    putOptional(object, QStringLiteral("outerHTML"), outerHTML);
    putOptional(object, QStringLiteral("visibleText"), visibleText);
    QJsonObject styles;
    for (auto it = computedStyles.constBegin(); it != computedStyles.constEnd(); ++it)
        styles.insert(it.key(), it.value());
    object.insert(QStringLiteral("computedStyles"), styles);
    putOptional(object, QStringLiteral("screenshotPath"), screenshotPath);
    putOptional(object, QStringLiteral("jsonPath"), jsonPath);
    if (source)
        object.insert(QStringLiteral("source"), BrowserEvidenceSources::rawValue(*source));
    return object;
}

std::optional<BrowserPin> BrowserPin::fromJson(const QJsonObject &object)
{
    BrowserRecordFields fields(object);
    BrowserPin pin;
    pin.index = fields.requiredInt(QStringLiteral("index"));
    pin.timestamp = fields.requiredDouble(QStringLiteral("timestamp"));
    pin.url = fields.optionalString(QStringLiteral("url"));
    pin.title = fields.optionalString(QStringLiteral("title"));
    pin.tagName = fields.optionalString(QStringLiteral("tagName"));
    pin.selector = fields.optionalString(QStringLiteral("selector"));
    pin.role = fields.optionalString(QStringLiteral("role"));
    pin.ariaName = fields.optionalString(QStringLiteral("ariaName"));
    if (const auto bounds = fields.optionalObject(QStringLiteral("bounds"))) {
        pin.bounds = BrowserBounds::fromJson(*bounds);
        if (!pin.bounds)
            return std::nullopt;
    }
    if (const auto viewport = fields.optionalObject(QStringLiteral("viewport"))) {
        pin.viewport = BrowserViewport::fromJson(*viewport);
        if (!pin.viewport)
            return std::nullopt;
    }
    pin.colorScheme = fields.optionalString(QStringLiteral("colorScheme"));
    pin.outerHTML = fields.optionalString(QStringLiteral("outerHTML"));
    pin.visibleText = fields.optionalString(QStringLiteral("visibleText"));
    if (const auto styles = fields.requiredObject(QStringLiteral("computedStyles"))) {
        for (auto it = styles->constBegin(); it != styles->constEnd(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
            pin.computedStyles.insert(it.key(), it.value().toString());
        }
    }
    pin.screenshotPath = fields.optionalString(QStringLiteral("screenshotPath"));
    pin.jsonPath = fields.optionalString(QStringLiteral("jsonPath"));
    if (const auto source = fields.optionalString(QStringLiteral("source"))) {
        pin.source = BrowserEvidenceSources::fromRawValue(*source);
        if (!pin.source)
            return std::nullopt;
    }
    if (!fields.ok())
        return std::nullopt;
    return pin;
}
