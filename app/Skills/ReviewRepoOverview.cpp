#include "Skills/ReviewRepoOverview.h"

#include "Core/RecordFields.h"

#include <QJsonArray>

QJsonObject ReviewRepoOverview::toJson() const
{
    QJsonArray targets;
    for (const auto kind : detectedTargets)
        targets.append(rawValue(kind));
    QJsonObject object {
        { QStringLiteral("primaryDocPreview"), primaryDocPreview },
        { QStringLiteral("skillFilePaths"), QJsonArray::fromStringList(skillFilePaths) },
        { QStringLiteral("readmePaths"), QJsonArray::fromStringList(readmePaths) },
        { QStringLiteral("installHints"), QJsonArray::fromStringList(installHints) },
        { QStringLiteral("usageHints"), QJsonArray::fromStringList(usageHints) },
        { QStringLiteral("triggerHints"), QJsonArray::fromStringList(triggerHints) },
        { QStringLiteral("dependencyManifests"), QJsonArray::fromStringList(dependencyManifests) },
        { QStringLiteral("detectedTargets"), targets },
        { QStringLiteral("fileCount"), fileCount },
    };
    RecordFields::insertOptional(object, QStringLiteral("title"), title);
    RecordFields::insertOptional(object, QStringLiteral("description"), description);
    RecordFields::insertOptional(object, QStringLiteral("primaryDocPath"), primaryDocPath);
    RecordFields::insertOptional(object, QStringLiteral("skillName"), skillName);
    RecordFields::insertOptional(object, QStringLiteral("skillDescription"), skillDescription);
    RecordFields::insertOptional(object, QStringLiteral("frontmatterProblem"), frontmatterProblem);
    return object;
}

std::optional<ReviewRepoOverview> ReviewRepoOverview::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    ReviewRepoOverview overview;
    QStringList targetTexts;
    if (!readOptionalString(object, QStringLiteral("title"), overview.title)
        || !readOptionalString(object, QStringLiteral("description"), overview.description)
        || !readOptionalString(object, QStringLiteral("primaryDocPath"), overview.primaryDocPath)
        || !readString(object, QStringLiteral("primaryDocPreview"), overview.primaryDocPreview)
        || !readOptionalString(object, QStringLiteral("skillName"), overview.skillName)
        || !readOptionalString(object, QStringLiteral("skillDescription"), overview.skillDescription)
        || !readOptionalString(object, QStringLiteral("frontmatterProblem"), overview.frontmatterProblem)
        || !readStringList(object, QStringLiteral("skillFilePaths"), overview.skillFilePaths)
        || !readStringList(object, QStringLiteral("readmePaths"), overview.readmePaths)
        || !readStringList(object, QStringLiteral("installHints"), overview.installHints)
        || !readStringList(object, QStringLiteral("usageHints"), overview.usageHints)
        || !readStringList(object, QStringLiteral("triggerHints"), overview.triggerHints)
        || !readStringList(object, QStringLiteral("dependencyManifests"), overview.dependencyManifests)
        || !readStringList(object, QStringLiteral("detectedTargets"), targetTexts)
        || !readInteger(object, QStringLiteral("fileCount"), overview.fileCount))
        return std::nullopt;
    for (const QString &text : targetTexts) {
        const auto kind = installTargetKindFromRawValue(text);
        if (!kind)
            return std::nullopt;
        overview.detectedTargets.append(*kind);
    }
    return overview;
}
