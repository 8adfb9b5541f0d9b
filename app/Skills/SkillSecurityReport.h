#pragma once

#include "Skills/SecurityFinding.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>

#include <optional>

// The result of one scan of a skill package.
struct SkillSecurityReport
{
    QDateTime scannedAt;
    qint64 scannedFileCount = 0;
    qint64 skippedBinaryFileCount = 0;
    qint64 skippedLargeFileCount = 0;
    // In report order.
    QList<SecurityFinding> findings;

    qint64 criticalCount() const;
    qint64 highCount() const;
    qint64 noticeCount() const;

    bool operator==(const SkillSecurityReport &other) const = default;

    QJsonObject toJson() const;
    static std::optional<SkillSecurityReport> fromJson(const QJsonObject &object);

    // Report order: severity high to low, then path by Unicode scalars of the
    // NFC form, then line (absent counts as 0).
    static bool precedes(const SecurityFinding &a, const SecurityFinding &b);
    // Stable, so equal keys keep the order the scanner produced them in.
    static void sortIntoReportOrder(QList<SecurityFinding> &findings);
};
