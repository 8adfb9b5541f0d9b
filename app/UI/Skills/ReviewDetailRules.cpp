#include "UI/Skills/ReviewDetailRules.h"

#include "UI/Skills/FindingRules.h"

#include "Skills/RepositoryAddress.h"

namespace ReviewDetailRules {

using Status = ExternalSkillReviewStatus;
using Tone = LibraryStyle::Tone;

HeaderActions headerActions(const ExternalSkillReview &review, bool isRescanning)
{
    const bool open = review.status != Status::rejected && !isRescanning;
    return { open, open && RepositoryAddress::hasScheme(review.repositoryURL), true };
}

DecisionActions decisionActions(ExternalSkillReviewStatus status, bool isRescanning)
{
    const bool idle = !isRescanning;
    DecisionActions actions;
    actions.copyPackagePath = status == Status::approved;
    actions.keepQuarantined = status != Status::rejected && idle;
    actions.approve = (status == Status::pending || status == Status::quarantined) && idle;
    actions.reject = status != Status::rejected && idle;
    return actions;
}

QList<SymbolLook> headerCounts(const ExternalSkillReview &review)
{
    const SkillSecurityReport &report = review.report;
    const auto count = [](qint64 n, const char *word) {
        return QString::number(n) + QLatin1Char(' ') + QLatin1String(word);
    };
    QList<SymbolLook> labels {
        { QStringLiteral("xmark.octagon"), Tone::red, count(report.criticalCount(), "critical") },
        { QStringLiteral("exclamationmark.triangle"), Tone::orange, count(report.highCount(), "high") },
        { QStringLiteral("info.circle"), Tone::secondary, count(report.noticeCount(), "notices") },
        { QStringLiteral("doc.text.magnifyingglass"), Tone::secondary,
            count(report.scannedFileCount, "scanned") },
    };
    const qint64 skipped = report.skippedBinaryFileCount + report.skippedLargeFileCount;
    if (skipped > 0)
        labels.append({ QStringLiteral("doc.badge.ellipsis"), Tone::secondary, count(skipped, "skipped") });
    if (review.overview) {
        labels.append({ QStringLiteral("hammer"), Tone::secondary,
            count(review.overview->skillFilePaths.size(), "skill files") });
    }
    return labels;
}

AfterRecord appear(ReviewDetailState &state, const ExternalSkillReview &review)
{
    state.notesDraft = review.notes.value_or(QString());
    return AfterRecord::reloadFiles;
}

AfterRecord recordChanged(
    ReviewDetailState &state, const ExternalSkillReview &previous, const ExternalSkillReview &next)
{
    AfterRecord after = AfterRecord::nothing;
    if (next.id != previous.id) {
        state.selectedTab = SkillReviewTab::overview;
        state.selectedRelativePath.reset();
        state.selectedFinding.reset();
        state.findingBehindFilter.reset();
        state.notesDraft = next.notes.value_or(QString());
        after = AfterRecord::reloadFiles;
    }
    // A scan's time may repeat within a second: its new findings tell it too.
    if (next.report.scannedAt != previous.report.scannedAt || next.report.findings != previous.report.findings) {
        // A rescan renews every finding's id: the person stays on the same
        // finding where it is still found, else on the nearest one.
        state.selectedFinding = next.id == previous.id
            ? FindingRules::selectionKept(FindingRules::filtered(previous.report.findings, state.findingQuery),
                  FindingRules::filtered(next.report.findings, state.findingQuery), state.selectedFinding)
            : std::nullopt;
        after = AfterRecord::reloadFiles;
    }
    return after;
}

} // namespace ReviewDetailRules
