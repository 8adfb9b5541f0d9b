#include "Skills/ExternalSkillReview.h"

#include "Core/RecordFields.h"
#include "Core/TandrelJson.h"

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
    RecordFields::insertOptional(object, QStringLiteral("resolvedRevision"), resolvedRevision);
    RecordFields::insertOptional(object, QStringLiteral("notes"), notes);
    if (overview)
        object.insert(QStringLiteral("overview"), overview->toJson());
    return object;
}

std::optional<ExternalSkillReview> ExternalSkillReview::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    ExternalSkillReview review;
    QString idText;
    QString statusText;
    QJsonObject report;
    std::optional<QJsonObject> overview;
    if (!readString(object, QStringLiteral("id"), idText)
        || !readString(object, QStringLiteral("repositoryURL"), review.repositoryURL)
        || !readOptionalString(object, QStringLiteral("resolvedRevision"), review.resolvedRevision)
        || !readString(object, QStringLiteral("packagePath"), review.packagePath)
        || !readString(object, QStringLiteral("status"), statusText)
        || !readOptionalString(object, QStringLiteral("notes"), review.notes)
        || !readDate(object, QStringLiteral("createdAt"), review.createdAt)
        || !readDate(object, QStringLiteral("updatedAt"), review.updatedAt)
        || !readObject(object, QStringLiteral("report"), report)
        || !readOptionalObject(object, QStringLiteral("overview"), overview))
        return std::nullopt;
    const auto id = uuidFromText(idText);
    const auto status = externalSkillReviewStatusFromRawValue(statusText);
    if (!id || !status)
        return std::nullopt;
    review.id = *id;
    review.status = *status;

    auto decodedReport = SkillSecurityReport::fromJson(report);
    if (!decodedReport)
        return std::nullopt;
    review.report = std::move(*decodedReport);
    if (overview) {
        review.overview = ReviewRepoOverview::fromJson(*overview);
        if (!review.overview)
            return std::nullopt;
    }
    return review;
}
