#include "Browser/BrowserPin.h"

#include "Core/RecordFields.h"

using RecordFields::insertOptional;

QJsonObject BrowserPin::toJson() const
{
    QJsonObject object { { QStringLiteral("index"), static_cast<double>(index) },
        { QStringLiteral("timestamp"), timestamp } };
    insertOptional(object, QStringLiteral("extensionIndex"), extensionIndex);
    insertOptional(object, QStringLiteral("url"), url);
    insertOptional(object, QStringLiteral("title"), title);
    insertOptional(object, QStringLiteral("tagName"), tagName);
    insertOptional(object, QStringLiteral("selector"), selector);
    insertOptional(object, QStringLiteral("role"), role);
    insertOptional(object, QStringLiteral("ariaName"), ariaName);
    if (bounds)
        object.insert(QStringLiteral("bounds"), bounds->toJson());
    if (viewport)
        object.insert(QStringLiteral("viewport"), viewport->toJson());
    insertOptional(object, QStringLiteral("colorScheme"), colorScheme);
    insertOptional(object, QStringLiteral("outerHTML"), outerHTML);
    insertOptional(object, QStringLiteral("visibleText"), visibleText);
    QJsonObject styles;
    for (auto it = computedStyles.constBegin(); it != computedStyles.constEnd(); ++it)
        styles.insert(it.key(), it.value());
    object.insert(QStringLiteral("computedStyles"), styles);
    insertOptional(object, QStringLiteral("screenshotPath"), screenshotPath);
    insertOptional(object, QStringLiteral("jsonPath"), jsonPath);
    if (source)
        object.insert(QStringLiteral("source"), BrowserEvidenceSources::rawValue(*source));
    return object;
}

std::optional<BrowserPin> BrowserPin::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    BrowserPin pin;
    std::optional<QJsonObject> bounds;
    std::optional<QJsonObject> viewport;
    std::optional<QString> source;
    if (!readInteger(object, QStringLiteral("index"), pin.index)
        || !readDouble(object, QStringLiteral("timestamp"), pin.timestamp)
        || !readOptionalInteger(object, QStringLiteral("extensionIndex"), pin.extensionIndex)
        || !readOptionalString(object, QStringLiteral("url"), pin.url)
        || !readOptionalString(object, QStringLiteral("title"), pin.title)
        || !readOptionalString(object, QStringLiteral("tagName"), pin.tagName)
        || !readOptionalString(object, QStringLiteral("selector"), pin.selector)
        || !readOptionalString(object, QStringLiteral("role"), pin.role)
        || !readOptionalString(object, QStringLiteral("ariaName"), pin.ariaName)
        || !readOptionalObject(object, QStringLiteral("bounds"), bounds)
        || !readOptionalObject(object, QStringLiteral("viewport"), viewport)
        || !readOptionalString(object, QStringLiteral("colorScheme"), pin.colorScheme)
        || !readOptionalString(object, QStringLiteral("outerHTML"), pin.outerHTML)
        || !readOptionalString(object, QStringLiteral("visibleText"), pin.visibleText)
        || !readStringMap(object, QStringLiteral("computedStyles"), pin.computedStyles)
        || !readOptionalString(object, QStringLiteral("screenshotPath"), pin.screenshotPath)
        || !readOptionalString(object, QStringLiteral("jsonPath"), pin.jsonPath)
        || !readOptionalString(object, QStringLiteral("source"), source))
        return std::nullopt;
    if (bounds) {
        pin.bounds = BrowserBounds::fromJson(*bounds);
        if (!pin.bounds)
            return std::nullopt;
    }
    if (viewport) {
        pin.viewport = BrowserViewport::fromJson(*viewport);
        if (!pin.viewport)
            return std::nullopt;
    }
    if (source) {
        pin.source = BrowserEvidenceSources::fromRawValue(*source);
        if (!pin.source)
            return std::nullopt;
    }
    return pin;
}
