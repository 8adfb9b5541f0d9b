#pragma once

#include "Core/TandrelError.h"
#include "Skills/SkillReviewBrowser.h"
#include "Skills/SkillReviewBrowserError.h"
#include "UI/Skills/SkillReviewStore.h"

#include <QDir>
#include <QMutex>
#include <QSemaphore>

#include <algorithm>
#include <atomic>

namespace tandrel::test {

// The screens' store in memory. Records live in a list (newest first on
// load); the long calls can be held on a latch, and any call can be set to
// fail with a given text.
class FakeSkillReviewStore : public SkillReviewStore
{
public:
    explicit FakeSkillReviewStore(QString root)
        : m_root(std::move(root))
    {
        QDir().mkpath(m_root);
    }

    QString root() const override { return m_root; }

    QList<ExternalSkillReview> loadReviews() const override
    {
        QMutexLocker lock(&m_mutex);
        ++loads;
        QList<ExternalSkillReview> sorted = m_records;
        std::stable_sort(
            sorted.begin(), sorted.end(), [](const ExternalSkillReview &a, const ExternalSkillReview &b) {
                return a.updatedAt > b.updatedAt;
            });
        return sorted;
    }

    ExternalSkillReview startReview(const QString &address) const override
    {
        waitIfHeld();
        QMutexLocker lock(&m_mutex);
        lastAddress = address;
        failIfAsked();
        ExternalSkillReview review = nextStarted;
        review.id = QUuid::createUuid();
        review.repositoryURL = address;
        review.updatedAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        m_records.append(review);
        return review;
    }

    ExternalSkillReview rescanReview(const QUuid &id) const override { return rescanned(id); }
    ExternalSkillReview refreshReview(const QUuid &id) const override { return rescanned(id); }

    void quarantineReview(const QUuid &id, const std::optional<QString> &notes) const override
    {
        decide(id, ExternalSkillReviewStatus::quarantined, notes);
    }
    void approveReview(const QUuid &id, const std::optional<QString> &notes) const override
    {
        decide(id, ExternalSkillReviewStatus::approved, notes);
    }
    PackageRemoval rejectReview(const QUuid &id, const std::optional<QString> &notes) const override
    {
        decide(id, ExternalSkillReviewStatus::rejected, notes);
        return nextRemoval;
    }

    // Browsing is the real browser's: the packages are real folders the test writes.
    QList<ReviewFileEntry> listFiles(const QString &package) const override
    {
        return SkillReviewBrowser::listFiles(package);
    }
    QList<ReviewFileNode> buildFileTree(const QList<ReviewFileEntry> &entries) const override
    {
        return SkillReviewBrowser::buildFileTree(entries);
    }
    QString normalizeRelativePath(const QString &relativePath) const override
    {
        return SkillReviewBrowser::normalizeRelativePath(relativePath);
    }
    QString fileURL(const QString &package, const QString &relativePath) const override
    {
        return SkillReviewBrowser::fileURL(package, relativePath);
    }
    QString unsupportedTextFileDescription(const QString &normalizedPath) const override
    {
        return SkillReviewBrowserError::unsupportedTextFile(normalizedPath).description();
    }

    void setRecords(QList<ExternalSkillReview> records)
    {
        QMutexLocker lock(&m_mutex);
        m_records = std::move(records);
    }
    QList<ExternalSkillReview> records() const
    {
        QMutexLocker lock(&m_mutex);
        return m_records;
    }
    // The next long call waits until release().
    void hold() { m_held = true; }
    void release()
    {
        m_held = false;
        m_latch.release(100);
    }
    // Blocks until a long call is waiting on the latch.
    // clock: waits for the long call to reach the latch, a state, up to its deadline
    bool waitUntilWaiting(int timeoutMs = 5000) const { return m_waiting.tryAcquire(1, timeoutMs); }

    mutable std::optional<QString> failure;
    mutable ExternalSkillReview nextStarted;
    mutable PackageRemoval nextRemoval;
    mutable QString lastAddress;
    mutable std::optional<QString> lastNotes;
    mutable std::atomic<int> loads { 0 };

private:
    void waitIfHeld() const
    {
        if (!m_held)
            return;
        m_waiting.release();
        // clock: held until the test releases the latch, a state
        m_latch.acquire();
    }
    void failIfAsked() const
    {
        if (failure)
            throw TandrelError(*failure);
    }
    ExternalSkillReview rescanned(const QUuid &id) const
    {
        waitIfHeld();
        QMutexLocker lock(&m_mutex);
        failIfAsked();
        for (ExternalSkillReview &review : m_records) {
            if (review.id == id) {
                review.report.scannedAt = review.report.scannedAt.addSecs(60);
                review.updatedAt = review.updatedAt.addSecs(60);
                return review;
            }
        }
        throw TandrelError(QStringLiteral("Review record not found."));
    }
    void decide(const QUuid &id, ExternalSkillReviewStatus status, const std::optional<QString> &notes) const
    {
        QMutexLocker lock(&m_mutex);
        failIfAsked();
        lastNotes = notes;
        for (ExternalSkillReview &review : m_records) {
            if (review.id == id) {
                review.status = status;
                review.notes = notes;
                review.updatedAt = QDateTime::currentDateTimeUtc();
                return;
            }
        }
        throw TandrelError(QStringLiteral("Review record not found."));
    }

    QString m_root;
    mutable QMutex m_mutex;
    mutable QList<ExternalSkillReview> m_records;
    std::atomic<bool> m_held { false };
    mutable QSemaphore m_latch;
    mutable QSemaphore m_waiting;
};

} // namespace tandrel::test
