#include "Core/TandrelJson.h"
#include "Skills/ExternalSkillReview.h"
#include "Skills/InstallTargetKind.h"
#include "Skills/ReviewFileEntry.h"
#include "Skills/SecurityCategory.h"
#include "Skills/SecurityFindingExplainers.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

const char *const findingFields = R"("severity":"high","category":"network-access","filePath":"a.md",)"
                                  R"("reason":"r","detector":"network","confidence":0.82)";

std::optional<SecurityFinding> finding(const std::string &extra)
{
    return SecurityFinding::fromJson(
        TandrelJson::decodeObject(QByteArray::fromStdString("{" + extra + findingFields + "}")).value());
}

SecurityFinding made(SecuritySeverity severity, const QString &path, std::optional<qint64> line, QString tag)
{
    SecurityFinding finding;
    finding.id = QUuid::createUuid();
    finding.severity = severity;
    finding.filePath = path;
    finding.line = line;
    finding.reason = std::move(tag);
    return finding;
}

ExternalSkillReview sampleReview()
{
    ExternalSkillReview review;
    review.id = QUuid::createUuid();
    review.repositoryURL = QStringLiteral("https://example.com/team/skills.git");
    review.packagePath = QStringLiteral("/tmp/q/x/repo");
    review.status = ExternalSkillReviewStatus::quarantined;
    review.report.scannedAt = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC);
    review.report.scannedFileCount = 3;
    review.report.findings
        = { made(SecuritySeverity::critical, QStringLiteral("x.sh"), 2, QStringLiteral("r")) };
    review.createdAt = review.report.scannedAt;
    review.updatedAt = review.report.scannedAt.addSecs(60);
    return review;
}

} // namespace

TEST(SkillReviewRecords, FindingDecodingDefaults)
{
    const auto bare = finding("");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->id.isNull());
    EXPECT_NE(bare->id, finding("")->id);
    EXPECT_EQ(bare->snippet, "");
    EXPECT_EQ(bare->context, "");
    EXPECT_FALSE(bare->line);
    EXPECT_FALSE(bare->toJson().contains("line"));

    const auto snippetOnly = finding(R"("snippet":"s",)");
    ASSERT_TRUE(snippetOnly);
    EXPECT_EQ(snippetOnly->context, "s");

    const struct
    {
        std::string extra;
        bool decodes;
    } cases[] = {
        { R"("line":4,)", true },
        { R"("line":null,)", true },
        { R"("id":"0F8FAD5B-D9CB-469F-A165-70867728950E",)", true },
        { R"("id":"nope",)", false },
        { R"("line":"4",)", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(finding(c.extra).has_value(), c.decodes) << c.extra;

    for (const char *severity : { "Critical", "urgent", "" }) {
        QJsonObject object = finding("")->toJson();
        object.insert("severity", severity);
        EXPECT_FALSE(SecurityFinding::fromJson(object)) << severity;
    }
    for (const char *required : { "severity", "category", "filePath", "reason", "detector", "confidence" }) {
        QJsonObject object = finding("")->toJson();
        object.remove(required);
        EXPECT_FALSE(SecurityFinding::fromJson(object)) << required;
    }
}

TEST(SkillReviewRecords, ReportOrderAndCounts)
{
    using S = SecuritySeverity;
    QList<SecurityFinding> findings {
        made(S::high, "b/x.sh", 1, "high"),
        made(S::notice, "b/x.sh", 1, "notice"),
        made(S::critical, "b/x.sh", 3, "crit-b3"),
        made(S::critical, "a/y.md", 9, "crit-a9"),
        made(S::critical, "b/x.sh", 1, "crit-b1"),
        made(S::critical, "b/x.sh", std::nullopt, "crit-b-file"),
        made(S::high, "a.md", 1, "high-lower"),
        made(S::high, "B.md", 1, "high-upper"),
        made(S::high, "b/x.sh", 1, "high-second"),
        made(S::high, QStringLiteral("\uFB01.md"), 1, "high-ligature"),
        made(S::high, QStringLiteral("\U0001F600.md"), 1, "high-astral"),
    };
    SkillSecurityReport::sortIntoReportOrder(findings);
    QStringList order;
    for (const auto &f : findings)
        order << f.reason;
    // Astral scalars sort after U+FB01 by scalar value, though UTF-16 puts surrogates first.
    EXPECT_EQ(order,
        (QStringList { "crit-a9", "crit-b-file", "crit-b1", "crit-b3", "high-upper", "high-lower", "high",
            "high-second", "high-ligature", "high-astral", "notice" }));

    SkillSecurityReport report;
    report.findings = findings;
    EXPECT_EQ(report.criticalCount(), 4);
    EXPECT_EQ(report.highCount(), 6);
    EXPECT_EQ(report.noticeCount(), 1);
    EXPECT_EQ(SkillSecurityReport {}.criticalCount() + SkillSecurityReport {}.noticeCount(), 0);
}

TEST(SkillReviewRecords, ReportDecodingDefaults)
{
    const auto decoded = SkillSecurityReport::fromJson(TandrelJson::decodeObject(
        R"({"scannedAt":"2025-01-01T00:00:00Z","scannedFileCount":2,"findings":[]})")
                                                           .value());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->skippedBinaryFileCount, 0);
    EXPECT_EQ(decoded->skippedLargeFileCount, 0);
    EXPECT_EQ(decoded->toJson().keys(),
        (QStringList { "findings", "scannedAt", "scannedFileCount", "skippedBinaryFileCount",
            "skippedLargeFileCount" }));
    EXPECT_FALSE(SkillSecurityReport::fromJson(
        TandrelJson::decodeObject(R"({"scannedAt":"2025-01-01T00:00:00Z","findings":[]})").value()));
}

TEST(SkillReviewRecords, ReviewRoundTripsAndLeavesOutAbsentFields)
{
    ExternalSkillReview review = sampleReview();
    QJsonObject json = review.toJson();
    EXPECT_EQ(json.keys(),
        (QStringList { "createdAt", "id", "packagePath", "report", "repositoryURL", "status", "updatedAt" }));
    EXPECT_EQ(json.value("id").toString(), review.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(ExternalSkillReview::fromJson(json), review);

    review.notes = QStringLiteral("looked at it");
    review.resolvedRevision = QStringLiteral("abc");
    review.overview = ReviewRepoOverview {};
    review.overview->detectedTargets = { InstallTargetKind::codex, InstallTargetKind::chatGPT };
    review.overview->title = QStringLiteral("");
    EXPECT_EQ(ExternalSkillReview::fromJson(review.toJson()), review);
    EXPECT_FALSE(review.toJson().value("overview").toObject().contains("frontmatterProblem"));
    review.overview->frontmatterProblem = QStringLiteral("The front matter is not valid YAML (why).");
    EXPECT_EQ(review.toJson().value("overview").toObject().value("frontmatterProblem").toString(),
        "The front matter is not valid YAML (why).");
    EXPECT_EQ(ExternalSkillReview::fromJson(review.toJson()), review);

    json.insert("notes", QJsonValue::Null);
    json.insert("overview", QJsonValue::Null);
    const auto nulls = ExternalSkillReview::fromJson(json);
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->notes);
    EXPECT_FALSE(nulls->overview);

    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, QJsonValue>> {
             { "status", "Pending" }, { "id", "../../etc" }, { "id", "x" }, { "report", QJsonObject {} } }) {
        QJsonObject broken = review.toJson();
        broken.insert(key, value);
        EXPECT_FALSE(ExternalSkillReview::fromJson(broken)) << key;
    }
    QJsonObject overviewWithoutList = review.toJson();
    QJsonObject overview = overviewWithoutList.value("overview").toObject();
    overview.remove("usageHints");
    overviewWithoutList.insert("overview", overview);
    EXPECT_FALSE(ExternalSkillReview::fromJson(overviewWithoutList));
}

TEST(SkillReviewRecords, DisplayTitleFallsBackInOrder)
{
    ExternalSkillReview review = sampleReview();
    EXPECT_EQ(review.displayTitle(), "skills");
    review.repositoryURL = QStringLiteral("not a url at all");
    EXPECT_EQ(review.displayTitle(), "not a url at all");
    review.overview = ReviewRepoOverview {};
    review.overview->skillName = QStringLiteral("Skill name");
    EXPECT_EQ(review.displayTitle(), "Skill name");
    review.overview->title = QStringLiteral("");
    EXPECT_EQ(review.displayTitle(), "");
}

TEST(SkillReviewRecords, FileEntryJson)
{
    ReviewFileEntry entry { "x.md", "a/x.md", false, false, 12 };
    EXPECT_EQ(ReviewFileEntry::fromJson(entry.toJson()), entry);
    entry.byteCount.reset();
    EXPECT_FALSE(entry.toJson().contains("byteCount"));
    EXPECT_EQ(ReviewFileEntry::fromJson(entry.toJson()), entry);
}

TEST(SkillReviewRecords, InstallTargetKindsAndExplainers)
{
    QStringList raw;
    for (const auto kind : allInstallTargetKinds())
        raw << rawValue(kind);
    EXPECT_EQ(raw, (QStringList { "claude", "codex", "agentsShared", "cursor", "gemini", "chatGPT" }));
    EXPECT_EQ(installTargetKindFromRawValue("chatGPT"), InstallTargetKind::chatGPT);
    EXPECT_FALSE(installTargetKindFromRawValue("ChatGPT"));

    QStringList keys = SecurityFindingExplainers::explainers().keys();
    keys.sort();
    QStringList categories = SecurityCategory::all();
    categories.sort();
    EXPECT_EQ(keys, categories);
    EXPECT_EQ(categories.size(), 17);
    EXPECT_EQ(SecurityFindingExplainers::explainer("hidden-path")->title, "Hidden path");
    EXPECT_FALSE(SecurityFindingExplainers::explainer("Prompt-injection"));
    EXPECT_FALSE(SecurityFindingExplainers::explainer("prompt-injection "));
}
