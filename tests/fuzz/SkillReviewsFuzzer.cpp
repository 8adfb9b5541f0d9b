// libFuzzer target: reviews.json as a damaged disk or another version might
// leave it, read by the quarantine store in a temp storage root. Reading must
// neither crash nor throw; what the strict read accepts must encode and
// read back to the same records, and the lenient load must agree with it.
#include "Core/TandrelJson.h"
#include "Core/TandrelStorage.h"
#include "Skills/SkillQuarantineReviewsIO.h"
#include "Skills/SkillQuarantineStore.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void writeFile(const QByteArray &bytes)
{
    QFile file(SkillQuarantineStore::reviewsFilePath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// What the store's atomic save writes, without its fsync (too slow to fuzz).
QByteArray encoded(const QList<ExternalSkillReview> &reviews)
{
    QJsonArray array;
    for (const ExternalSkillReview &review : reviews)
        array.append(review.toJson());
    return TandrelJson::encodePretty(array);
}

// A finding stored without an id gets a new one on every read, by design.
QList<ExternalSkillReview> withoutFindingIds(QList<ExternalSkillReview> reviews)
{
    for (ExternalSkillReview &review : reviews) {
        for (SecurityFinding &finding : review.report.findings)
            finding.id = QUuid();
    }
    return reviews;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    static const bool rooted = (TandrelStorage::setOverrideRoot(folder.path()), true);
    (void)rooted;
    writeFile(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    const auto strict = SkillQuarantineReviewsIO::readStrict();
    const QList<ExternalSkillReview> lenient = SkillQuarantineStore::loadReviews();
    if (withoutFindingIds(lenient) != withoutFindingIds(strict.value_or(QList<ExternalSkillReview> {})))
        __builtin_trap();
    if (!strict)
        return 0;
    // Once through the store's own encoding, the records are a fixed point.
    writeFile(encoded(*strict));
    const auto once = SkillQuarantineReviewsIO::readStrict();
    if (!once || once->size() != strict->size())
        __builtin_trap();
    writeFile(encoded(*once));
    const auto twice = SkillQuarantineReviewsIO::readStrict();
    if (!twice || *twice != *once)
        __builtin_trap();
    return 0;
}
