#pragma once

#include "Browser/BrowserBounds.h"
#include "Browser/BrowserEvidenceSource.h"
#include "Browser/BrowserViewport.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// One pinned or clicked page element.
struct BrowserPin
{
    qint64 index = 1;
    // The number the extension gave the pin, kept only when the store moved the pin
    // to a free index; its narration still follows this number.
    std::optional<qint64> extensionIndex;
    double timestamp = 0;
    std::optional<QString> url;
    std::optional<QString> title;
    std::optional<QString> tagName;
    std::optional<QString> selector;
    std::optional<QString> role;
    std::optional<QString> ariaName;
    std::optional<BrowserBounds> bounds;
    std::optional<BrowserViewport> viewport;
    std::optional<QString> colorScheme;
    std::optional<QString> outerHTML;
    std::optional<QString> visibleText;
    QMap<QString, QString> computedStyles;
    std::optional<QString> screenshotPath;
    std::optional<QString> jsonPath;
    std::optional<BrowserEvidenceSource> source;

    qint64 narrationNumber() const { return extensionIndex.value_or(index); }

    QJsonObject toJson() const;
    static std::optional<BrowserPin> fromJson(const QJsonObject &object);
    bool operator==(const BrowserPin &) const = default;
};
