#pragma once

#include <QJsonObject>

#include <optional>

// An element rectangle in CSS pixels from the top-left of the visible page area.
struct BrowserBounds
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    QJsonObject toJson() const;
    static std::optional<BrowserBounds> fromJson(const QJsonObject &object);
    bool operator==(const BrowserBounds &) const = default;
};
