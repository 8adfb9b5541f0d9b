#pragma once

#include "Skills/ExternalSkillReview.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace tandrel::test {

inline QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(minute * 60);
}

inline ExternalSkillReview reviewRecord(const QString &url, ExternalSkillReviewStatus status,
    int updatedMinute, const QString &packagePath = QStringLiteral("/nonexistent/repo"))
{
    ExternalSkillReview review;
    review.id = QUuid::createUuid();
    review.repositoryURL = url;
    review.packagePath = packagePath;
    review.status = status;
    review.report.scannedAt = at(updatedMinute);
    review.createdAt = at(updatedMinute);
    review.updatedAt = at(updatedMinute);
    return review;
}

inline SecurityFinding findingRecord(SecuritySeverity severity, const QString &category, const QString &path,
    std::optional<qint64> line = std::nullopt, const QString &reason = {}, const QString &detector = {},
    const QString &context = {})
{
    SecurityFinding finding;
    finding.id = QUuid::createUuid();
    finding.severity = severity;
    finding.category = category;
    finding.filePath = path;
    finding.line = line;
    finding.reason = reason;
    finding.detector = detector;
    finding.context = context;
    finding.confidence = 0.82;
    return finding;
}

// Writes a file below a folder, making its parents.
inline void writeFile(const QString &folder, const QString &relativePath, const QByteArray &bytes)
{
    const QString path = folder + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace tandrel::test
