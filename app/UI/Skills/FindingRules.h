#pragma once

#include "Skills/SecurityCategoryExplainer.h"
#include "Skills/SecurityFinding.h"

#include <QList>
#include <QUuid>

#include <optional>

// The findings tab's rules, apart from its widgets.
namespace FindingRules {

// The query trimmed and lower-cased; empty keeps every finding in stored
// order; else the findings whose category, path, reason or detector contain it.
QList<SecurityFinding> filtered(const QList<SecurityFinding> &findings, const QString &query);

// The list wrote `row` as its selection: a listed id selects a copy of that
// finding; none or an unlisted id keeps `current` (a finding can be
// replaced, never deselected from the list).
std::optional<SecurityFinding> selectionAfterListWrite(const QList<SecurityFinding> &listed,
    const std::optional<QUuid> &row, const std::optional<SecurityFinding> &current);

// What a finding is apart from its generated id, which a rescan renews:
// its rule, file, line and matched text.
QString stableKey(const SecurityFinding &finding);

// The finding to stay on once the listed findings change from `before` to
// `after` (a filter, a rescan): the same finding where it is still listed
// (by id, else by its stable key), else the listed one nearest where it
// stood; none when nothing is listed or `selected` was not listed before.
std::optional<SecurityFinding> selectionKept(const QList<SecurityFinding> &before,
    const QList<SecurityFinding> &after, const std::optional<SecurityFinding> &selected);

// Where the person stands among the findings: the finding chosen, and the
// one they were on when a filter came to list nothing, kept to come back.
struct FindingPlace
{
    std::optional<SecurityFinding> selected;
    std::optional<SecurityFinding> behindFilter;
};

// The place once the filter changes from `beforeQuery` to `afterQuery`: as
// selectionKept, except that a filter listing nothing keeps the finding the
// person was on behind it, and the next filter listing anything brings that
// finding back, or the listed one nearest where it stood among all.
FindingPlace placeThroughFilter(const QList<SecurityFinding> &findings, const QString &beforeQuery,
    const QString &afterQuery, const FindingPlace &place);

// "path" or "path:line".
QString location(const SecurityFinding &finding);
// The category's explainer, or the general one for a category the table lacks.
SecurityCategoryExplainer explainer(const QString &category);
// "Detector: network · confidence 82%".
QString detectorLine(const SecurityFinding &finding);
// The viewer's caption for the finding's file: "category at line N", or the category.
QString fileCaption(const SecurityFinding &finding);

} // namespace FindingRules
