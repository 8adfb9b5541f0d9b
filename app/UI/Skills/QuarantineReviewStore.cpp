#include "UI/Skills/QuarantineReviewStore.h"

#include "Skills/SkillQuarantineStore.h"
#include "Skills/SkillReviewBrowser.h"
#include "Skills/SkillReviewBrowserError.h"

QString QuarantineReviewStore::root() const
{
    return SkillQuarantineStore::root();
}

QList<ExternalSkillReview> QuarantineReviewStore::loadReviews() const
{
    return SkillQuarantineStore::loadReviews();
}

ExternalSkillReview QuarantineReviewStore::startReview(const QString &address) const
{
    return SkillQuarantineStore::startReview(address);
}

ExternalSkillReview QuarantineReviewStore::rescanReview(const QUuid &id) const
{
    return SkillQuarantineStore::rescanReview(id);
}

ExternalSkillReview QuarantineReviewStore::refreshReview(const QUuid &id) const
{
    return SkillQuarantineStore::refreshReview(id);
}

void QuarantineReviewStore::quarantineReview(const QUuid &id, const std::optional<QString> &notes) const
{
    SkillQuarantineStore::quarantineReview(id, notes);
}

void QuarantineReviewStore::approveReview(const QUuid &id, const std::optional<QString> &notes) const
{
    SkillQuarantineStore::approveReview(id, notes);
}

PackageRemoval QuarantineReviewStore::rejectReview(const QUuid &id, const std::optional<QString> &notes) const
{
    return SkillQuarantineStore::rejectReview(id, notes);
}

QList<ReviewFileEntry> QuarantineReviewStore::listFiles(const QString &package) const
{
    return SkillReviewBrowser::listFiles(package);
}

QList<ReviewFileNode> QuarantineReviewStore::buildFileTree(const QList<ReviewFileEntry> &entries) const
{
    return SkillReviewBrowser::buildFileTree(entries);
}

QString QuarantineReviewStore::fileURL(const QString &package, const QString &relativePath) const
{
    return SkillReviewBrowser::fileURL(package, relativePath);
}

QString QuarantineReviewStore::normalizeRelativePath(const QString &relativePath) const
{
    return SkillReviewBrowser::normalizeRelativePath(relativePath);
}

QString QuarantineReviewStore::unsupportedTextFileDescription(const QString &normalizedPath) const
{
    return SkillReviewBrowserError::unsupportedTextFile(normalizedPath).description();
}
