#include "Skills/ExternalSkillReview.h"

#include "Session/RecordFields.h"
#include "Session/TandrelJson.h"

#include <QUrl>

namespace {

// The last path component of a parseable address, without its extension
// ("…/skills.git" gives "skills"); nullopt when there is none to show.
std::optional<QString> lastComponentWithoutExtension(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid())
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QString component = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        component.truncate(dot);
    if (component.isEmpty())
        return std::nullopt;
    return component;
}

} // namespace

QString ExternalSkillReview::displayTitle() const
{
    if (overview && overview->title)
        return *overview->title;
    if (overview && overview->skillName)
        return *overview->skillName;
    return lastComponentWithoutExtension(repositoryURL).value_or(repositoryURL);
}

QJsonObject ExternalSkillReview::toJson() const
{
    QJsonObject object {
        { QStringLiteral("id"), uuidText(id) },
        { QStringLiteral("repositoryURL"), repositoryURL },
        { QStringLiteral("packagePath"), packagePath },
        { QStringLiteral("status"), rawValue(status) },
        { QStringLiteral("report"), report.toJson() },
        { QStringLiteral("createdAt"), TandrelJson::formatDate(createdAt) },
        { QStringLiteral("updatedAt"), TandrelJson::formatDate(updatedAt) },
    };
    if (resolvedRevision)
        object.insert(QStringLiteral("resolvedRevision"), *resolvedRevision);
    if (overview)
        object.insert(QStringLiteral("overview"), overview->toJson());
    if (notes)
        object.insert(QStringLiteral("notes"), *notes);
    return object;
}

std::optional<ExternalSkillReview> ExternalSkillReview::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    ExternalSkillReview review;
    QString idText;
    QString statusText;
    if (!readString(object, QStringLiteral("id"), idText)
        || !readString(object, QStringLiteral("repositoryURL"), review.repositoryURL)
        || !readOptionalString(object, QStringLiteral("resolvedRevision"), review.resolvedRevision)
        || !readString(object, QStringLiteral("packagePath"), review.packagePath)
        || !readString(object, QStringLiteral("status"), statusText)
        || !readOptionalString(object, QStringLiteral("notes"), review.notes)
        || !readDate(object, QStringLiteral("createdAt"), review.createdAt)
        || !readDate(object, QStringLiteral("updatedAt"), review.updatedAt))
        return std::nullopt;
    const auto id = uuidFromText(idText);
    const auto status = externalSkillReviewStatusFromRawValue(statusText);
    if (!id || !status)
        return std::nullopt;
    review.id = *id;
    review.status = *status;

    const QJsonValue report = object.value(QStringLiteral("report"));
    if (!report.isObject())
        return std::nullopt;
    auto decodedReport = SkillSecurityReport::fromJson(report.toObject());
    if (!decodedReport)
        return std::nullopt;
    review.report = std::move(*decodedReport);

    const QJsonValue overview = object.value(QStringLiteral("overview"));
    if (!overview.isUndefined() && !overview.isNull()) {
        if (!overview.isObject())
            return std::nullopt;
        review.overview = ReviewRepoOverview::fromJson(overview.toObject());
        if (!review.overview)
            return std::nullopt;
    }
    return review;
}
