#include "Skills/ReviewRepoOverview.h"

#include "Session/RecordFields.h"

#include <QJsonArray>

namespace {

bool readRequiredStringList(const QJsonObject &object, const QString &key, QStringList &out)
{
    std::optional<QStringList> list;
    if (!RecordFields::readOptionalStringList(object, key, list) || !list)
        return false;
    out = std::move(*list);
    return true;
}

void insertIfPresent(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}

} // namespace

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
    insertIfPresent(object, QStringLiteral("title"), title);
    insertIfPresent(object, QStringLiteral("description"), description);
    insertIfPresent(object, QStringLiteral("primaryDocPath"), primaryDocPath);
    insertIfPresent(object, QStringLiteral("skillName"), skillName);
    insertIfPresent(object, QStringLiteral("skillDescription"), skillDescription);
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
        || !readRequiredStringList(object, QStringLiteral("skillFilePaths"), overview.skillFilePaths)
        || !readRequiredStringList(object, QStringLiteral("readmePaths"), overview.readmePaths)
        || !readRequiredStringList(object, QStringLiteral("installHints"), overview.installHints)
        || !readRequiredStringList(object, QStringLiteral("usageHints"), overview.usageHints)
        || !readRequiredStringList(object, QStringLiteral("triggerHints"), overview.triggerHints)
        || !readRequiredStringList(
            object, QStringLiteral("dependencyManifests"), overview.dependencyManifests)
        || !readRequiredStringList(object, QStringLiteral("detectedTargets"), targetTexts)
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
