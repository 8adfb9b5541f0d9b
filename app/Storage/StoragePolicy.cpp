#include "Storage/StoragePolicy.h"

#include "Core/RecordFields.h"
#include "Storage/ByteCountText.h"
#include "Storage/StorageTexts.h"

#include <QJsonDocument>

#include <algorithm>

namespace {
constexpr qint64 bytesPerGB = 1'000'000'000;
}

std::optional<QString> StoragePolicy::warning(qint64 usedBytes, std::optional<qint64> availableBytes) const
{
    if (!warningsEnabled)
        return std::nullopt;
    if (availableBytes) {
        const qint64 minimumFree = std::clamp<qint64>(minimumFreeGB, 1, 1000);
        if (*availableBytes < minimumFree * bytesPerGB)
            return StorageTexts::lessThanFree(minimumFree);
    }
    const qint64 limit = std::clamp<qint64>(warningGB, 1, 10000);
    if (usedBytes < limit * bytesPerGB)
        return std::nullopt;
    return QStringLiteral("Tandrel is using ") + ByteCountText::format(usedBytes)
        + QStringLiteral(". Review recordings to manage storage.");
}

QJsonObject StoragePolicy::toJson() const
{
    return QJsonObject { { QStringLiteral("warningsEnabled"), warningsEnabled },
        { QStringLiteral("warningGB"), warningGB }, { QStringLiteral("minimumFreeGB"), minimumFreeGB },
        { QStringLiteral("automaticOffloadEnabled"), automaticOffloadEnabled },
        { QStringLiteral("offloadAfterDays"), offloadAfterDays } };
}

std::optional<StoragePolicy> StoragePolicy::fromJson(const QJsonObject &object)
{
    StoragePolicy policy;
    if (!RecordFields::readBool(object, QStringLiteral("warningsEnabled"), policy.warningsEnabled)
        || !RecordFields::readInteger(object, QStringLiteral("warningGB"), policy.warningGB)
        || !RecordFields::readInteger(object, QStringLiteral("minimumFreeGB"), policy.minimumFreeGB)
        || !RecordFields::readBool(
            object, QStringLiteral("automaticOffloadEnabled"), policy.automaticOffloadEnabled)
        || !RecordFields::readInteger(object, QStringLiteral("offloadAfterDays"), policy.offloadAfterDays))
        return std::nullopt;
    return policy;
}

QByteArray StoragePolicy::encode() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<StoragePolicy> StoragePolicy::decode(const QByteArray &bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}
