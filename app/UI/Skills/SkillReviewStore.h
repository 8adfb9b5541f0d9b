#pragma once

#include "Skills/ExternalSkillReview.h"
#include "Skills/PackageRemoval.h"
#include "Skills/ReviewFileEntry.h"
#include "Skills/ReviewFileNode.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// What the Install Skills screens need of the quarantine store. The screens
// hold one through a shared pointer, so a download or scan still running on
// a worker keeps its store alive; tests put a fake in its place. Failures are
// thrown (TandrelError) and shown in the view that acted.
class SkillReviewStore
{
public:
    virtual ~SkillReviewStore() = default;

    // The quarantine folder; review packages are listed only inside it.
    virtual QString root() const = 0;
    // Newest first; an empty list when the records cannot be read.
    virtual QList<ExternalSkillReview> loadReviews() const = 0;

    // These block for a whole download or scan: call them off the main thread.
    virtual ExternalSkillReview startReview(const QString &address) const = 0;
    virtual ExternalSkillReview rescanReview(const QUuid &id) const = 0;
    virtual ExternalSkillReview refreshReview(const QUuid &id) const = 0;

    // The decisions; notes none removes the stored notes.
    virtual void quarantineReview(const QUuid &id, const std::optional<QString> &notes) const = 0;
    virtual void approveReview(const QUuid &id, const std::optional<QString> &notes) const = 0;
    // Says what became of the package folder (a link in its place is removed, never followed).
    virtual PackageRemoval rejectReview(const QUuid &id, const std::optional<QString> &notes) const = 0;

    // Browsing a package folder (an absolute path). Every file and folder
    // below it, never leaving it through links; throws when it cannot be walked.
    virtual QList<ReviewFileEntry> listFiles(const QString &package) const = 0;
    virtual QList<ReviewFileNode> buildFileTree(const QList<ReviewFileEntry> &entries) const = 0;
    // The path normalized and resolved inside the package; throws a refusal
    // (not a valid package path, or resolves outside the package).
    virtual QString fileURL(const QString &package, const QString &relativePath) const = 0;
    virtual QString normalizeRelativePath(const QString &relativePath) const = 0;
    // The refusal text for a file that is not readable UTF-8 text.
    virtual QString unsupportedTextFileDescription(const QString &normalizedPath) const = 0;
};
