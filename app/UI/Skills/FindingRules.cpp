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

QString stableKey(const SecurityFinding &finding)
{
    const QString line = finding.line ? QString::number(*finding.line) : QString();
    return QStringList { finding.category, finding.detector, finding.filePath, line, finding.snippet }.join(
        QChar(0x1f));
}

std::optional<SecurityFinding> selectionKept(const QList<SecurityFinding> &before,
    const QList<SecurityFinding> &after, const std::optional<SecurityFinding> &selected)
{
    if (!selected || after.isEmpty())
        return std::nullopt;
    const auto listedAs = [&](const SecurityFinding &wanted) -> std::optional<SecurityFinding> {
        for (const SecurityFinding &finding : after) {
            if (finding.id == wanted.id)
                return finding;
        }
        const QString key = stableKey(wanted);
        for (const SecurityFinding &finding : after) {
            if (stableKey(finding) == key)
                return finding;
        }
        return std::nullopt;
    };
    if (auto same = listedAs(*selected))
        return same;
    qsizetype was = -1;
    for (qsizetype at = 0; at < before.size() && was < 0; ++at) {
        if (before.at(at).id == selected->id || stableKey(before.at(at)) == stableKey(*selected))
            was = at;
    }
    // Not a row the person could have been on: no place to keep.
    if (was < 0)
        return std::nullopt;
    // Of the rows that stood around it, the nearest one still listed (above before below).
    for (qsizetype distance = 1; distance < before.size(); ++distance) {
        if (was - distance >= 0) {
            if (auto near = listedAs(before.at(was - distance)))
                return near;
        }
        if (was + distance < before.size()) {
            if (auto near = listedAs(before.at(was + distance)))
                return near;
        }
    }
    return after.at(qMin(was, after.size() - 1));
}

FindingPlace placeThroughFilter(const QList<SecurityFinding> &findings, const QString &beforeQuery,
    const QString &afterQuery, const FindingPlace &place)
{
    const QList<SecurityFinding> after = filtered(findings, afterQuery);
    // Nothing chosen but a finding behind an empty filter: it stood among all of them.
    const bool comesBack = !place.selected && place.behindFilter;
    const std::optional<SecurityFinding> was = comesBack ? place.behindFilter : place.selected;
    const QList<SecurityFinding> before = comesBack ? findings : filtered(findings, beforeQuery);
    if (after.isEmpty())
        return { std::nullopt, was };
    return { selectionKept(before, after, was), std::nullopt };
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
