#include "ReviewFixtures.h"

#include "UI/Skills/FindingConfidence.h"
#include "UI/Skills/FindingRules.h"
#include "UI/Skills/InstallSkillsRules.h"
#include "UI/Skills/ReviewDetailRules.h"
#include "UI/Skills/ReviewNotes.h"
#include "UI/Skills/ReviewPresentation.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace tandrel::test;
using Status = ExternalSkillReviewStatus;
using Tone = LibraryStyle::Tone;

TEST(InstallSkillsRulesTest, SelectionAfterReloadKeepsAListedIdElseTakesTheNewest)
{
    const ExternalSkillReview newest = reviewRecord("https://h/a.git", Status::pending, 9);
    const ExternalSkillReview older = reviewRecord("https://h/b.git", Status::approved, 5);
    const QList<ExternalSkillReview> both { newest, older };
    struct Case
    {
        const char *name;
        QList<ExternalSkillReview> reviews;
        std::optional<QUuid> selected;
        std::optional<QUuid> expected;
    };
    const Case cases[] = {
        { "none selected", both, std::nullopt, newest.id },
        { "older stays", both, older.id, older.id },
        { "gone moves to newest", both, QUuid::createUuid(), newest.id },
        { "empty list", {}, older.id, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InstallSkillsRules::selectionAfterReload(c.reviews, c.selected), c.expected);
        const auto shown = InstallSkillsRules::selectedReview(c.reviews, c.selected);
        EXPECT_EQ(shown ? std::optional<QUuid>(shown->id) : std::nullopt, c.expected);
    }
}

TEST(InstallSkillsRulesTest, OnlyAnApprovedReviewIsOfferedForHandoffUnderItsUpperCaseId)
{
    for (Status status : { Status::pending, Status::rejected, Status::quarantined })
        EXPECT_FALSE(InstallSkillsRules::offersInstallHandoff(reviewRecord("u", status, 1)));
    EXPECT_FALSE(InstallSkillsRules::offersInstallHandoff(std::nullopt));
    ExternalSkillReview approved = reviewRecord("u", Status::approved, 1);
    approved.id = QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    EXPECT_TRUE(InstallSkillsRules::offersInstallHandoff(approved));
    EXPECT_EQ(InstallSkillsRules::packageID(approved), "review:0F8FAD5B-D9CB-469F-A165-70867728950E");
}

TEST(ReviewDetailRulesTest, HeaderAndDecisionButtonsByStatusAndRescanning)
{
    using H = ReviewDetailRules::HeaderActions;
    using D = ReviewDetailRules::DecisionActions;
    struct Case
    {
        Status status;
        bool rescanning;
        QString url;
        H header;
        D decisions;
    };
    const QString remote = QStringLiteral("https://github.com/o/r.git");
    const QString local = QStringLiteral("/home/me/skills");
    const Case cases[] = {
        { Status::pending, false, remote, { true, true, true }, { false, true, true, true } },
        { Status::pending, true, remote, { false, false, true }, { false, false, false, false } },
        { Status::approved, false, remote, { true, true, true }, { true, true, false, true } },
        { Status::approved, true, remote, { false, false, true }, { true, false, false, false } },
        { Status::rejected, false, remote, { false, false, true }, { false, false, false, false } },
        { Status::quarantined, false, remote, { true, true, true }, { false, true, true, true } },
        { Status::quarantined, true, remote, { false, false, true }, { false, false, false, false } },
        { Status::pending, false, local, { true, false, true }, { false, true, true, true } },
        { Status::pending, false, QStringLiteral("owner/repo"), { true, false, true },
            { false, true, true, true } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((rawValue(c.status) + (c.rescanning ? " rescanning " : " idle ") + c.url).toStdString());
        ExternalSkillReview review = reviewRecord(c.url, c.status, 1);
        EXPECT_EQ(ReviewDetailRules::headerActions(review, c.rescanning), c.header);
        EXPECT_EQ(ReviewDetailRules::decisionActions(c.status, c.rescanning), c.decisions);
    }
}

TEST(ReviewDetailRulesTest, HeaderCountsShowSkippedAndSkillFilesOnlyWhenTheyApply)
{
    ExternalSkillReview review = reviewRecord("u", Status::pending, 1);
    review.report.scannedFileCount = 14;
    review.report.findings = { findingRecord(SecuritySeverity::critical, "a", "x"),
        findingRecord(SecuritySeverity::high, "b", "y"), findingRecord(SecuritySeverity::high, "c", "z") };
    const auto texts = [](const ExternalSkillReview &r) {
        QStringList out;
        for (const SymbolLook &look : ReviewDetailRules::headerCounts(r))
            out.append(look.text);
        return out;
    };
    EXPECT_EQ(texts(review), QStringList({ "1 critical", "2 high", "0 notices", "14 scanned" }));
    review.report.skippedBinaryFileCount = 1;
    review.report.skippedLargeFileCount = 1;
    review.overview = ReviewRepoOverview();
    EXPECT_EQ(texts(review),
        QStringList({ "1 critical", "2 high", "0 notices", "14 scanned", "2 skipped", "0 skill files" }));
    review.overview->skillFilePaths = { "SKILL.md" };
    EXPECT_EQ(texts(review).last(), "1 skill files");
}

TEST(ReviewDetailRulesTest, ResetRulesForANewRecordAndANewScan)
{
    ExternalSkillReview first = reviewRecord("u", Status::pending, 1);
    first.notes = QStringLiteral("first notes");
    ExternalSkillReview other = reviewRecord("v", Status::pending, 1);
    ExternalSkillReview rescanned = first;
    rescanned.report.scannedAt = at(30);

    const auto used = [] {
        ReviewDetailState state;
        state.selectedTab = SkillReviewTab::findings;
        state.findingQuery = QStringLiteral("net");
        state.selectedRelativePath = QStringLiteral("a.md");
        state.selectedFinding = findingRecord(SecuritySeverity::high, "c", "a.md");
        state.notesDraft = QStringLiteral("typed");
        state.actionError = QStringLiteral("failed");
        state.isRescanning = true;
        return state;
    };

    ReviewDetailState appeared;
    EXPECT_EQ(ReviewDetailRules::appear(appeared, first), ReviewDetailRules::AfterRecord::reloadFiles);
    EXPECT_EQ(appeared.notesDraft, "first notes");

    ReviewDetailState switched = used();
    EXPECT_EQ(ReviewDetailRules::recordChanged(switched, first, other),
        ReviewDetailRules::AfterRecord::reloadFiles);
    EXPECT_EQ(switched.selectedTab, SkillReviewTab::overview);
    EXPECT_FALSE(switched.selectedRelativePath);
    EXPECT_FALSE(switched.selectedFinding);
    EXPECT_EQ(switched.notesDraft, "");
    EXPECT_EQ(switched.findingQuery, "net");
    EXPECT_EQ(switched.actionError, "failed");
    EXPECT_TRUE(switched.isRescanning);

    ReviewDetailState rescan = used();
    EXPECT_EQ(ReviewDetailRules::recordChanged(rescan, first, rescanned),
        ReviewDetailRules::AfterRecord::reloadFiles);
    EXPECT_EQ(rescan.selectedTab, SkillReviewTab::findings);
    EXPECT_EQ(rescan.selectedRelativePath, "a.md");
    EXPECT_FALSE(rescan.selectedFinding);
    EXPECT_EQ(rescan.notesDraft, "typed");

    ReviewDetailState reread = used();
    ExternalSkillReview approved = first;
    approved.status = Status::approved;
    EXPECT_EQ(
        ReviewDetailRules::recordChanged(reread, first, approved), ReviewDetailRules::AfterRecord::nothing);
    EXPECT_TRUE(reread.selectedFinding);
    EXPECT_EQ(reread.notesDraft, "typed");
}

TEST(FindingRulesTest, SelectionKeptThroughARescanAndAFilter)
{
    const auto hit = [](const char *path, qint64 line) {
        SecurityFinding finding = findingRecord(SecuritySeverity::high, "remote-install-script", path, line, "r", "network");
        finding.snippet = QStringLiteral("curl x | sh");
        return finding;
    };
    const QList<SecurityFinding> listed { hit("a.sh", 1), hit("a.sh", 2), hit("b.sh", 3), hit("SKILL.md", 7) };
    // A rescan renews every id: the same rule, file, line and text is the same finding.
    QList<SecurityFinding> rescanned = listed;
    for (SecurityFinding &finding : rescanned)
        finding.id = QUuid::createUuid();
    const auto kept = FindingRules::selectionKept(listed, rescanned, listed.at(2));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->id, rescanned.at(2).id);

    struct Case
    {
        const char *what;
        qsizetype on;
        QList<qsizetype> left;
        std::optional<qsizetype> expected;
    };
    const Case cases[] = {
        { "still listed", 1, { 0, 1, 3 }, 1 },
        { "hidden: the nearest above", 3, { 0, 1 }, 1 },
        { "hidden: nearer below than above", 2, { 0, 3 }, 3 },
        { "hidden, first row: the one below", 0, { 2, 3 }, 2 },
        { "nothing listed", 2, {}, std::nullopt },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        QList<SecurityFinding> after;
        for (qsizetype at : test.left)
            after << listed.at(at);
        const auto now = FindingRules::selectionKept(listed, after, listed.at(test.on));
        ASSERT_EQ(now.has_value(), test.expected.has_value());
        if (now) {
            EXPECT_EQ(now->id, listed.at(*test.expected).id);
        }
    }
}

// Through a filter that lists nothing the person's finding waits behind it,
// and comes back (or the nearest listed) with the next filter that lists any.
TEST(FindingRulesTest, AFilterListingNothingGivesThePlaceBackOnceItListsAgain)
{
    const auto hit = [](const char *path, qint64 line) {
        return findingRecord(SecuritySeverity::high, "remote-install-script", path, line, "r", "network");
    };
    const QList<SecurityFinding> all { hit("a.sh", 1), hit("a.sh", 2), hit("b.sh", 3), hit("SKILL.md", 7) };
    struct Case
    {
        const char *what;
        qsizetype on;
        const char *firstFilter;
        const char *nextFilter;
        std::optional<qsizetype> expected;
    };
    const Case cases[] = {
        { "cleared: the same finding", 2, "", "", 2 },
        { "narrowed from a filter: the same finding", 1, "a.sh", "a.sh", 1 },
        { "a filter that hides it: the nearest above", 3, "", "a.sh", 1 },
        { "a filter that hides it, first row: the nearest below", 0, "", "b.sh", 2 },
        { "a filter that lists it again", 3, "", "skill", 3 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        FindingRules::FindingPlace place { all.at(test.on), std::nullopt };
        place = FindingRules::placeThroughFilter(all, QString(), QString::fromUtf8(test.firstFilter), place);
        const QString before = QString::fromUtf8(test.firstFilter);
        place = FindingRules::placeThroughFilter(all, before, QStringLiteral("zzz"), place);
        EXPECT_FALSE(place.selected);
        ASSERT_TRUE(place.behindFilter);
        // Still nothing listed: it stays behind.
        place = FindingRules::placeThroughFilter(all, QStringLiteral("zzz"), QStringLiteral("zzzz"), place);
        EXPECT_FALSE(place.selected);
        place = FindingRules::placeThroughFilter(all, QStringLiteral("zzzz"), QString::fromUtf8(test.nextFilter), place);
        EXPECT_FALSE(place.behindFilter);
        ASSERT_EQ(place.selected.has_value(), test.expected.has_value());
        if (place.selected) {
            EXPECT_EQ(place.selected->id, all.at(*test.expected).id);
        }
    }
    // Nothing chosen before the empty filter: nothing chosen after it.
    const FindingRules::FindingPlace none
        = FindingRules::placeThroughFilter(all, QStringLiteral("zzz"), QString(), { std::nullopt, std::nullopt });
    EXPECT_FALSE(none.selected);
}

TEST(FindingRulesTest, FilterSearchesCategoryPathReasonAndDetectorOnly)
{
    const QList<SecurityFinding> findings {
        findingRecord(SecuritySeverity::critical, "remote-install-script", "install.sh", 3,
            "Pipes curl to sh", "network", "curl x | sh"),
        findingRecord(
            SecuritySeverity::high, "hidden-path", ".config/run", std::nullopt, "Hidden file", "structure"),
        findingRecord(SecuritySeverity::notice, "filesystem-write", "docs/SKILL.md", 9, "Writes files",
            "filesystem", "secret-token"),
    };
    const auto categories = [&](const QString &query) {
        QStringList out;
        for (const SecurityFinding &f : FindingRules::filtered(findings, query))
            out.append(f.category);
        return out;
    };
    EXPECT_EQ(
        categories(" \n "), QStringList({ "remote-install-script", "hidden-path", "filesystem-write" }));
    EXPECT_EQ(categories("NETWORK"), QStringList({ "remote-install-script" }));
    EXPECT_EQ(categories("docs/"), QStringList({ "filesystem-write" }));
    EXPECT_EQ(categories("hidden"), QStringList({ "hidden-path" }));
    EXPECT_EQ(categories("secret-token"), QStringList());
    EXPECT_EQ(categories("  Writes "), QStringList({ "filesystem-write" }));
}

TEST(FindingRulesTest, AListWriteReplacesTheSelectionButNeverClearsIt)
{
    const SecurityFinding a = findingRecord(SecuritySeverity::high, "a", "a.sh");
    const SecurityFinding b = findingRecord(SecuritySeverity::high, "b", "b.sh");
    EXPECT_EQ(FindingRules::selectionAfterListWrite({ a, b }, b.id, a), b);
    EXPECT_EQ(FindingRules::selectionAfterListWrite({ a, b }, std::nullopt, a), a);
    EXPECT_EQ(FindingRules::selectionAfterListWrite({ a }, b.id, a), a);
    EXPECT_EQ(FindingRules::selectionAfterListWrite({ a }, QUuid::createUuid(), std::nullopt), std::nullopt);
}

TEST(FindingRulesTest, LocationCaptionDetectorAndExplainer)
{
    SecurityFinding finding = findingRecord(SecuritySeverity::critical, "made-up", "scripts/setup.sh", 12);
    finding.detector = QStringLiteral("network");
    EXPECT_EQ(FindingRules::location(finding), "scripts/setup.sh:12");
    EXPECT_EQ(FindingRules::fileCaption(finding), "made-up at line 12");
    EXPECT_EQ(
        FindingRules::detectorLine(finding), QString::fromUtf8("Detector: network \u00b7 confidence 82%"));
    EXPECT_EQ(FindingRules::explainer("made-up").title, "Flagged pattern");
    EXPECT_NE(FindingRules::explainer("prompt-injection").title, "Flagged pattern");
    finding.line.reset();
    EXPECT_EQ(FindingRules::location(finding), "scripts/setup.sh");
    EXPECT_EQ(FindingRules::fileCaption(finding), "made-up");
}

TEST(ReviewPresentationTest, StatusAndSeverityLooks)
{
    EXPECT_EQ(
        ReviewPresentation::status(Status::pending), (SymbolLook { "shield", Tone::secondary, "Pending" }));
    EXPECT_EQ(ReviewPresentation::status(Status::approved),
        (SymbolLook { "checkmark.shield", Tone::green, "Approved" }));
    EXPECT_EQ(
        ReviewPresentation::status(Status::rejected), (SymbolLook { "xmark.shield", Tone::red, "Rejected" }));
    EXPECT_EQ(ReviewPresentation::status(Status::quarantined),
        (SymbolLook { "exclamationmark.shield", Tone::orange, "Quarantined" }));
    EXPECT_EQ(ReviewPresentation::severity(SecuritySeverity::critical),
        (SymbolLook { "xmark.octagon", Tone::red, "CRITICAL" }));
    EXPECT_EQ(ReviewPresentation::severity(SecuritySeverity::high),
        (SymbolLook { "exclamationmark.triangle", Tone::orange, "HIGH" }));
    EXPECT_EQ(ReviewPresentation::severity(SecuritySeverity::notice),
        (SymbolLook { "info.circle", Tone::secondary, "NOTICE" }));
}

TEST(FindingConfidenceTest, TruncatesAndClamps)
{
    const std::pair<double, QString> cases[] = {
        { 0.82, "82%" },
        { 0.57, "56%" },
        { 0.9, "90%" },
        { 0.0, "0%" },
        { 1.0, "100%" },
        { 7.5, "100%" },
        { -3.0, "0%" },
        { 1e300, "100%" },
        { std::numeric_limits<double>::quiet_NaN(), "0%" },
        { std::numeric_limits<double>::infinity(), "0%" },
        { -std::numeric_limits<double>::infinity(), "0%" },
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(FindingConfidence::text(value), text) << value;
}

TEST(ReviewNotesTest, TrimsEndsOnlyAndDropsBlankNotes)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        { "  looks fine \n", QStringLiteral("looks fine") },
        { "line one\n\nline two\n", QStringLiteral("line one\n\nline two") },
        { " \n\t ", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto &[draft, expected] : cases)
        EXPECT_EQ(ReviewNotes::normalized(draft), expected) << draft.toStdString();
}

} // namespace
