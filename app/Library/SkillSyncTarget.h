#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// A sync target of the skill vault. Nothing acts on these yet; the vault
// reads them with its index and writes them back unchanged.
struct SkillSyncTarget
{
    QUuid id;
    QString label;
    QString path;
    bool enabled = true;
    std::optional<QDateTime> lastSyncAt;
    QMap<QString, QString> lastPushedHashes;
    QSet<QString> disabledSkillSlugs;

    bool operator==(const SkillSyncTarget &other) const = default;

    QJsonObject toJson() const;
    // id (canonical UUID text), label and path required; enabled defaults to true.
    static std::optional<SkillSyncTarget> fromJson(const QJsonObject &object);
};
