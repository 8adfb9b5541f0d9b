#pragma once

#include "UI/Skills/SkillReviewStore.h"

// The screens' store on the real quarantine folder: SkillQuarantineStore for
// the records, SkillReviewBrowser for the packages.
class QuarantineReviewStore : public SkillReviewStore
{
public:
    QString root() const override;
    QList<ExternalSkillReview> loadReviews() const override;
    ExternalSkillReview startReview(const QString &address) const override;
    ExternalSkillReview rescanReview(const QUuid &id) const override;
    ExternalSkillReview refreshReview(const QUuid &id) const override;
    void quarantineReview(const QUuid &id, const std::optional<QString> &notes) const override;
    void approveReview(const QUuid &id, const std::optional<QString> &notes) const override;
    PackageRemoval rejectReview(const QUuid &id, const std::optional<QString> &notes) const override;
    QList<ReviewFileEntry> listFiles(const QString &package) const override;
    QList<ReviewFileNode> buildFileTree(const QList<ReviewFileEntry> &entries) const override;
    QString fileURL(const QString &package, const QString &relativePath) const override;
    QString normalizeRelativePath(const QString &relativePath) const override;
    QString unsupportedTextFileDescription(const QString &normalizedPath) const override;
};
