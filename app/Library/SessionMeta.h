#pragma once

#include "Library/SessionKind.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The contents of a session's meta.json.
struct SessionMeta
{
    QString id;
    QDateTime createdAt;
    std::optional<QDateTime> stoppedAt;
    // True once the capture stopped and its evidence was closed.
    bool final = false;
    // Format version; always written as 1, any integer accepted on reading.
    qint64 schema = 1;
    std::optional<QString> name;
    SessionKind kind = SessionKind::workflow;
    // Why the capture ended before the person stopped it ("diskFull"); absent
    // when it was stopped as usual, or never reached its stop at all.
    std::optional<QString> cutShort;

    static inline const QString cutShortByFullDisk = QStringLiteral("diskFull");

    bool operator==(const SessionMeta &other) const = default;

    QJsonObject toJson() const;
    // nullopt when a required key is missing, a type is wrong, a date is not
    // ISO 8601 with whole seconds, or kind is not a known raw value (absent kind
    // means workflow).
    static std::optional<SessionMeta> fromJson(const QJsonObject &object);
    // Lenient: nullopt for a missing, unreadable or undecodable file.
    static std::optional<SessionMeta> read(const QString &path);
};
