#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The page element an ask is about.
struct BriefBinding
{
    std::optional<qint64> pinIndex;
    std::optional<QString> selector;
    std::optional<QString> sourceURL;
    std::optional<QString> focusImage;
    std::optional<QString> fullScreenshot;
    std::optional<QString> visibleText;
    // "property: value" entries.
    QStringList relevantStyles;

    bool operator==(const BriefBinding &) const = default;
    QJsonObject toJson() const;
    // Raises DocumentDecodingError; relevantStyles is required.
    static BriefBinding decode(const QJsonObject &object);
};
