// SkillQuarantineStore's folder and its reviews.json: where they are, and the
// lenient load the screens use beside the atomic save.

#include "Skills/SkillQuarantineStore.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Core/TandrelStorage.h"
#include "Skills/SkillQuarantineReviewsIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <sys/stat.h>

namespace SkillQuarantineStore {

QString root()
{
    return TandrelStorage::subRoot(QStringLiteral("quarantine"));
}

QString reviewsFilePath()
{
    return root() + QStringLiteral("/reviews.json");
}

QList<ExternalSkillReview> loadReviews()
{
    return SkillQuarantineReviewsIO::readStrict().value_or(QList<ExternalSkillReview> {});
}

void saveReviews(const QList<ExternalSkillReview> &reviews)
{
    const std::lock_guard lock(SkillQuarantineReviewsIO::recordsMutex());
    SkillQuarantineReviewsIO::write(reviews);
}

} // namespace SkillQuarantineStore

namespace SkillQuarantineReviewsIO {

std::mutex &recordsMutex()
{
    static std::mutex mutex;
    return mutex;
}

void write(const QList<ExternalSkillReview> &reviews)
{
    const QString folder = SkillQuarantineStore::root();
    if (!QFileInfo(folder).isDir())
        throw FileError(folder, QStringLiteral("could not create the folder"));
    QJsonArray array;
    for (const ExternalSkillReview &review : reviews)
        array.append(review.toJson());
    const QString path = SkillQuarantineStore::reviewsFilePath();
    RecordFile::writeJson(path, array);
}

std::optional<QList<ExternalSkillReview>> readStrict()
{
    const QString path = SkillQuarantineStore::reviewsFilePath();
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QList<ExternalSkillReview> {};
    const auto bytes = RecordFile::read(path);
    if (!bytes)
        return std::nullopt;
    const auto array = TandrelJson::decodeArray(*bytes);
    if (!array)
        return std::nullopt;
    QList<ExternalSkillReview> reviews;
    for (const QJsonValue &element : *array) {
        if (!element.isObject())
            return std::nullopt;
        auto review = ExternalSkillReview::fromJson(element.toObject());
        if (!review)
            return std::nullopt;
        reviews.append(std::move(*review));
    }
    std::stable_sort(reviews.begin(), reviews.end(),
        [](const ExternalSkillReview &a, const ExternalSkillReview &b) { return a.updatedAt > b.updatedAt; });
    return reviews;
}

} // namespace SkillQuarantineReviewsIO
