#pragma once

#include "Session/TandrelError.h"
#include "UI/Skills/SkillReviewStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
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
    void rejectReview(const QUuid &id, const std::optional<QString> &notes) const override
    {
        decide(id, ExternalSkillReviewStatus::rejected, notes);
    }

    // Browsing, simply: enough for the screens' tests until the real browser runs under them.
    QList<ReviewFileEntry> listFiles(const QString &package) const override
    {
        const QString root = QFileInfo(package).canonicalFilePath();
        if (root.isEmpty())
            throw TandrelError(package + QStringLiteral(": No such file or directory"));
        QList<ReviewFileEntry> entries;
        QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
            QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QFileInfo info = walk.nextFileInfo();
            ReviewFileEntry entry;
            entry.name = info.fileName();
            entry.relativePath = QDir(root).relativeFilePath(info.filePath());
            if (entry.relativePath == ".git" || entry.relativePath.startsWith(".git/"))
                continue;
            entry.isDirectory = info.isDir() && !info.isSymLink();
            entry.containsSkill = entry.isDirectory ? QFileInfo::exists(info.filePath() + "/SKILL.md")
                                                    : entry.name == "SKILL.md";
            entries.append(entry);
        }
        std::stable_sort(
            entries.begin(), entries.end(), [](const ReviewFileEntry &a, const ReviewFileEntry &b) {
                if (a.isDirectory != b.isDirectory)
                    return a.isDirectory;
                return a.relativePath.compare(b.relativePath, Qt::CaseInsensitive) < 0;
            });
        return entries;
    }

    QList<ReviewFileNode> buildFileTree(const QList<ReviewFileEntry> &entries) const override
    {
        return treeBelow(entries, QString());
    }

    QString normalizeRelativePath(const QString &relativePath) const override
    {
        const QString trimmed = relativePath.trimmed();
        const QStringList parts = trimmed.split('/', Qt::SkipEmptyParts);
        if (trimmed.isEmpty() || trimmed.startsWith('/') || trimmed.contains(QChar(0)) || parts.contains(".")
            || parts.contains(".."))
            throw TandrelError("'" + relativePath + "' is not a valid review package path.");
        return parts.join('/');
    }

    QString fileURL(const QString &package, const QString &relativePath) const override
    {
        const QString normalized = normalizeRelativePath(relativePath);
        const QString root = QFileInfo(package).canonicalFilePath();
        const QString joined = root + '/' + normalized;
        QString target = QFileInfo(joined).canonicalFilePath();
        if (target.isEmpty())
            target = QDir::cleanPath(
                QFileInfo(joined).symLinkTarget().isEmpty() ? joined : QFileInfo(joined).symLinkTarget());
        if (target != root && !target.startsWith(root + '/'))
            throw TandrelError("'" + normalized + "' resolves outside the quarantined package.");
        return target;
    }

    QString unsupportedTextFileDescription(const QString &normalizedPath) const override
    {
        return "'" + normalizedPath + "' is not a readable UTF-8 text file.";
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
    bool waitUntilWaiting(int timeoutMs = 5000) const { return m_waiting.tryAcquire(1, timeoutMs); }

    mutable std::optional<QString> failure;
    mutable ExternalSkillReview nextStarted;
    mutable QString lastAddress;
    mutable std::optional<QString> lastNotes;
    mutable std::atomic<int> loads { 0 };

private:
    static QList<ReviewFileNode> treeBelow(const QList<ReviewFileEntry> &entries, const QString &parent)
    {
        QList<ReviewFileNode> nodes;
        for (const ReviewFileEntry &entry : entries) {
            const int slash = entry.relativePath.lastIndexOf('/');
            const QString entryParent = slash < 0 ? QString() : entry.relativePath.left(slash);
            if (entryParent != parent)
                continue;
            ReviewFileNode node { entry, std::nullopt };
            if (entry.isDirectory) {
                QList<ReviewFileNode> children = treeBelow(entries, entry.relativePath);
                if (!children.isEmpty())
                    node.children = children;
            }
            nodes.append(node);
        }
        std::stable_sort(nodes.begin(), nodes.end(), [](const ReviewFileNode &a, const ReviewFileNode &b) {
            if (a.entry.isDirectory != b.entry.isDirectory)
                return a.entry.isDirectory;
            if (a.entry.containsSkill != b.entry.containsSkill)
                return a.entry.containsSkill;
            return a.entry.name.compare(b.entry.name, Qt::CaseInsensitive) < 0;
        });
        return nodes;
    }

    void waitIfHeld() const
    {
        if (!m_held)
            return;
        m_waiting.release();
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
