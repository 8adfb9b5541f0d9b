#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One failed request of the page.
struct BrowserNetworkFailure
{
    double timestamp = 0;
    QString method;
    std::optional<QString> url;
    std::optional<qint64> status;
    std::optional<QString> resourceType;
    std::optional<double> durationMS;
    std::optional<QString> failureReason;

    QJsonObject toJson() const;
    static std::optional<BrowserNetworkFailure> fromJson(const QJsonObject &object);
    bool operator==(const BrowserNetworkFailure &) const = default;
};
