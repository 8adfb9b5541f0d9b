#pragma once

#include <QJsonObject>

#include <optional>

// The page viewport when a pin was made; every field may be missing.
struct BrowserViewport
{
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<double> devicePixelRatio;
    std::optional<double> scrollX;
    std::optional<double> scrollY;

    QJsonObject toJson() const;
    static std::optional<BrowserViewport> fromJson(const QJsonObject &object);
    bool operator==(const BrowserViewport &) const = default;
};
