#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One file or folder of a quarantined package.
struct ReviewFileEntry
{
    QString name;
    // Below the package root, "/"-separated, no leading "/".
    QString relativePath;
    bool isDirectory = false;
    // A file named exactly SKILL.md, or a folder holding one directly.
    bool containsSkill = false;
    std::optional<qint64> byteCount;

    const QString &id() const { return relativePath; }
    bool operator==(const ReviewFileEntry &other) const = default;

    QJsonObject toJson() const;
    static std::optional<ReviewFileEntry> fromJson(const QJsonObject &object);
};
