#include "Skills/SkillSecurityReport.h"

#include "Core/RecordFields.h"
#include "Core/TandrelJson.h"

#include <QJsonArray>

#include <algorithm>

namespace {

qint64 countOf(const QList<SecurityFinding> &findings, SecuritySeverity severity)
{
    return std::count_if(findings.cbegin(), findings.cend(),
        [severity](const SecurityFinding &finding) { return finding.severity == severity; });
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Negative, zero or positive as a orders before, with or after b by Unicode
// scalar values (UTF-16 code-unit order differs above the surrogates).
int compareByScalars(const QString &a, const QString &b)
{
    if (isAscii(a) && isAscii(b))
        return a.compare(b);
    const QString left = a.normalized(QString::NormalizationForm_C);
    const QString right = b.normalized(QString::NormalizationForm_C);
    const QList<uint> leftScalars = left.toUcs4();
    const QList<uint> rightScalars = right.toUcs4();
    const auto [l, r]
        = std::mismatch(leftScalars.cbegin(), leftScalars.cend(), rightScalars.cbegin(), rightScalars.cend());
    if (l == leftScalars.cend())
        return r == rightScalars.cend() ? 0 : -1;
    if (r == rightScalars.cend())
        return 1;
    return *l < *r ? -1 : 1;
}

} // namespace

qint64 SkillSecurityReport::criticalCount() const
{
    return countOf(findings, SecuritySeverity::critical);
}

qint64 SkillSecurityReport::highCount() const
{
    return countOf(findings, SecuritySeverity::high);
}

qint64 SkillSecurityReport::noticeCount() const
{
    return countOf(findings, SecuritySeverity::notice);
}

bool SkillSecurityReport::precedes(const SecurityFinding &a, const SecurityFinding &b)
{
    if (a.severity != b.severity)
        return a.severity > b.severity;
    if (a.filePath != b.filePath) {
        const int order = compareByScalars(a.filePath, b.filePath);
        if (order != 0)
            return order < 0;
    }
    return a.line.value_or(0) < b.line.value_or(0);
}

void SkillSecurityReport::sortIntoReportOrder(QList<SecurityFinding> &findings)
{
    std::stable_sort(findings.begin(), findings.end(), &SkillSecurityReport::precedes);
}

QJsonObject SkillSecurityReport::toJson() const
{
    QJsonArray findingArray;
    for (const auto &finding : findings)
        findingArray.append(finding.toJson());
    return QJsonObject {
        { QStringLiteral("scannedAt"), TandrelJson::formatDate(scannedAt) },
        { QStringLiteral("scannedFileCount"), scannedFileCount },
        { QStringLiteral("skippedBinaryFileCount"), skippedBinaryFileCount },
        { QStringLiteral("skippedLargeFileCount"), skippedLargeFileCount },
        { QStringLiteral("findings"), findingArray },
    };
}

std::optional<SkillSecurityReport> SkillSecurityReport::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    SkillSecurityReport report;
    std::optional<qint64> binary;
    std::optional<qint64> large;
    if (!readDate(object, QStringLiteral("scannedAt"), report.scannedAt)
        || !readInteger(object, QStringLiteral("scannedFileCount"), report.scannedFileCount)
        || !readOptionalInteger(object, QStringLiteral("skippedBinaryFileCount"), binary)
        || !readOptionalInteger(object, QStringLiteral("skippedLargeFileCount"), large))
        return std::nullopt;
    report.skippedBinaryFileCount = binary.value_or(0);
    report.skippedLargeFileCount = large.value_or(0);
    QList<QJsonObject> findings;
    if (!readObjectList(object, QStringLiteral("findings"), findings))
        return std::nullopt;
    for (const QJsonObject &element : findings) {
        auto finding = SecurityFinding::fromJson(element);
        if (!finding)
            return std::nullopt;
        report.findings.append(std::move(*finding));
    }
    return report;
}
