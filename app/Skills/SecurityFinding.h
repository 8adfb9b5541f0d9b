#pragma once

#include "Skills/SecuritySeverity.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One hit of the skill security scanner.
struct SecurityFinding
{
    QUuid id;
    SecuritySeverity severity = SecuritySeverity::notice;
    // One of the SecurityCategory keys.
    QString category;
    // Relative to the scanned package root, "/"-separated.
    QString filePath;
    // 1-based; absent for findings about a whole file or folder.
    std::optional<qint64> line;
    QString snippet;
    QString context;
    QString reason;
    QString detector;
    double confidence = 0;

    bool operator==(const SecurityFinding &other) const = default;

    QJsonObject toJson() const;
    // A missing id gets a fresh one; a missing snippet reads "", a missing
    // context reads as the snippet.
    static std::optional<SecurityFinding> fromJson(const QJsonObject &object);
};

// The canonical text of ids the skill records store: 36 characters, upper case.
QString uuidText(const QUuid &id);
// Only the canonical 36-character form (either case); anything else is nullopt.
std::optional<QUuid> uuidFromText(const QString &text);
