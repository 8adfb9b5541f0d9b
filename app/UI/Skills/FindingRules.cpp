#include "UI/Skills/FindingRules.h"

#include "Skills/SecurityFindingExplainers.h"
#include "UI/Skills/FindingConfidence.h"

namespace FindingRules {

QList<SecurityFinding> filtered(const QList<SecurityFinding> &findings, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return findings;
    QList<SecurityFinding> kept;
    for (const SecurityFinding &finding : findings) {
        for (const QString *field :
            { &finding.category, &finding.filePath, &finding.reason, &finding.detector }) {
            if (field->toLower().contains(needle)) {
                kept.append(finding);
                break;
            }
        }
    }
    return kept;
}

std::optional<SecurityFinding> selectionAfterListWrite(const QList<SecurityFinding> &listed,
    const std::optional<QUuid> &row, const std::optional<SecurityFinding> &current)
{
    if (!row)
        return current;
    for (const SecurityFinding &finding : listed) {
        if (finding.id == *row)
            return finding;
    }
    return current;
}

QString location(const SecurityFinding &finding)
{
    if (!finding.line)
        return finding.filePath;
    return finding.filePath + QLatin1Char(':') + QString::number(*finding.line);
}

SecurityCategoryExplainer explainer(const QString &category)
{
    if (auto known = SecurityFindingExplainers::explainer(category))
        return *known;
    return {
        QStringLiteral("Flagged pattern"),
        QStringLiteral(
            "The static scanner matched a pattern in this file that is sometimes used maliciously."),
        QStringLiteral("Depends entirely on what the surrounding code does with it."),
        QStringLiteral("Open the file and read the flagged lines in context. If you can't tell what the code "
                       "does, don't approve the repo."),
    };
}

QString detectorLine(const SecurityFinding &finding)
{
    return QStringLiteral("Detector: ") + finding.detector + QStringLiteral(" \u00b7 confidence ")
        + FindingConfidence::text(finding.confidence);
}

QString fileCaption(const SecurityFinding &finding)
{
    if (!finding.line)
        return finding.category;
    return finding.category + QStringLiteral(" at line ") + QString::number(*finding.line);
}

} // namespace FindingRules
