#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The user's storage rules. Values are stored as given; warning() clamps the
// thresholds when it uses them. One GB is 1,000,000,000 bytes.
struct StoragePolicy
{
    bool warningsEnabled = true;
    qint64 warningGB = 10;
    qint64 minimumFreeGB = 10;
    bool automaticOffloadEnabled = false;
    qint64 offloadAfterDays = 30;

    bool operator==(const StoragePolicy &other) const = default;

    // The banner text for a library of usedBytes on a volume with
    // availableBytes free (nullopt: unknown), or nullopt when no rule applies.
    std::optional<QString> warning(qint64 usedBytes, std::optional<qint64> availableBytes) const;

    // All five keys required with their JSON types; extra keys ignored.
    QJsonObject toJson() const;
    static std::optional<StoragePolicy> fromJson(const QJsonObject &object);
    QByteArray encode() const;
    static std::optional<StoragePolicy> decode(const QByteArray &bytes);
};
