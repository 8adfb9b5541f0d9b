#include "Skills/SkillQuarantineStore.h"

#include "Core/CancelToken.h"
#include "Core/NativeFileNames.h"
#include "Core/PathComponent.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/WorkCancelled.h"
#include "Skills/GitIndexExecutables.h"
#include "Skills/PackagePermissions.h"
#include "Skills/RepositoryAddress.h"
#include "Skills/ShellCommand.h"
#include "Skills/SkillQuarantineError.h"
#include "Skills/SkillQuarantineReviewsIO.h"
#include "Skills/SkillReviewBrowser.h"
#include "Skills/SkillSecurityScanner.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <sys/stat.h>

namespace SkillQuarantineStore {
namespace {

const QString missingPackageReason = QStringLiteral("package folder is missing (was this review rejected?)");
const QString rejectedReason = QStringLiteral("this review was rejected; start a new review instead");
const QString localFolderReason
    = QStringLiteral("this review was created from a local folder; there is no repository to pull");

std::mutex busyMutex;
QSet<QUuid> busyReviews;

std::atomic<qint64> commandTimeoutMs {
    std::chrono::duration_cast<std::chrono::milliseconds>(ShellCommand::defaultTimeout).count()
};
std::atomic<qint64> silenceLimitMs { std::chrono::milliseconds(defaultSilenceLimit).count() };

std::mutex hooksMutex;
std::function<void(const QString &)> beforeScanHook;
std::function<void()> beforeSaveHook;

// One rescan or refresh of a review at a time: two would scan or swap the same folders.
class BusyClaim
{
public:
    explicit BusyClaim(const QUuid &id)
        : m_id(id)
    {
        const std::lock_guard lock(busyMutex);
        if (busyReviews.contains(id))
            throw SkillQuarantineError::reviewBusy();
        busyReviews.insert(id);
    }
    ~BusyClaim()
    {
        const std::lock_guard lock(busyMutex);
        busyReviews.remove(m_id);
    }
    BusyClaim(const BusyClaim &) = delete;
    BusyClaim &operator=(const BusyClaim &) = delete;

private:
    QUuid m_id;
};

QList<ExternalSkillReview> loadForChange()
{
    auto reviews = SkillQuarantineReviewsIO::readStrict();
    if (!reviews)
        throw SkillQuarantineError::unreadableReviews(reviewsFilePath());
    return std::move(*reviews);
}

void save(const QList<ExternalSkillReview> &reviews)
{
    std::function<void()> hook;
    {
        const std::lock_guard lock(hooksMutex);
        hook = beforeSaveHook;
    }
    if (hook)
        hook();
    SkillQuarantineReviewsIO::write(reviews);
}

ExternalSkillReview &find(QList<ExternalSkillReview> &reviews, const QUuid &id)
{
    const auto it = std::find_if(
        reviews.begin(), reviews.end(), [&](const ExternalSkillReview &review) { return review.id == id; });
    if (it == reviews.end())
        throw SkillQuarantineError::reviewNotFound();
    return *it;
}

QString reviewFolder(const QUuid &id)
{
    return root() + QLatin1Char('/') + uuidText(id);
}

QString packageFolder(const QUuid &id)
{
    return reviewFolder(id) + QStringLiteral("/repo");
}

bool existsWithoutFollowing(const QString &path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// The package is a real folder: a link put in its place is never scanned or
// stripped, as that would reach whatever it points to.
bool isRealFolder(const QString &path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Clean-up after a failure: only ever inside the quarantine folder, and its
// own failure must not hide the error being reported.
void removeQuietly(const QString &path)
{
    if (!existsWithoutFollowing(path))
        return;
    try {
        PathComponent::removeFolderInside(path, root());
    } catch (const TandrelError &) {
    }
}

// The package of a rejected review, never reached through a link: a link in
// its place is removed itself, and one in the review folder's place is left
// alone (removing below it would reach outside quarantine).
PackageRemoval removePackage(const QUuid &id)
{
    struct stat status
    {
    };
    const QByteArray folder = QFile::encodeName(reviewFolder(id));
    if (::lstat(folder.constData(), &status) != 0)
        return { PackageRemoval::Outcome::alreadyGone, {} };
    if (S_ISLNK(status.st_mode))
        return { PackageRemoval::Outcome::kept,
            QStringLiteral("its review folder is a link, which Tandrel does not follow.") };
    const QString package = packageFolder(id);
    if (::lstat(QFile::encodeName(package).constData(), &status) != 0)
        return { PackageRemoval::Outcome::alreadyGone, {} };
    const bool isLink = S_ISLNK(status.st_mode);
    try {
        PathComponent::removeFolderInside(package, root());
    } catch (const TandrelError &error) {
        return { PackageRemoval::Outcome::kept, error.description() };
    }
    return { isLink ? PackageRemoval::Outcome::linkRemoved : PackageRemoval::Outcome::removed, {} };
}

void moveItem(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw FileError(from, QString::fromLocal8Bit(std::strerror(errno)));
}

// Putting things back after a failed swap: the first failure is the one reported.
void moveBackQuietly(const QString &from, const QString &to)
{
    try {
        moveItem(from, to);
    } catch (const TandrelError &) {
    }
}

std::chrono::milliseconds commandTimeout()
{
    return std::chrono::milliseconds(commandTimeoutMs.load());
}

// git's progress lines ("Receiving objects:  45% (9/20)\r") say nothing once
// it has failed: the user reads only the lines that remain.
QString withoutProgress(const QString &printed)
{
    static const QRegularExpression progressLine(QStringLiteral(
        "^(remote: )?[A-Za-z][A-Za-z ]*: +\\d+% \\(\\d+/\\d+\\)|^remote: (Enumerating|Total) "));
    QStringList kept;
    for (const QString &line : printed.split(QLatin1Char('\n'))) {
        // A line rewritten in place shows only its last state.
        const QString shown = line.section(QLatin1Char('\r'), -1);
        if (!progressLine.match(shown).hasMatch())
            kept.append(shown);
    }
    return kept.join(QLatin1Char('\n'));
}

// Every transport but https, ssh and git stays off, and a transfer that stops
// moving ends long before the overall time-out: https through git's own
// low-speed limit, every scheme when git prints no progress for a while.
QStringList remoteOptions()
{
    return { QStringLiteral("-c"), QStringLiteral("protocol.allow=never"), QStringLiteral("-c"),
        QStringLiteral("protocol.https.allow=always"), QStringLiteral("-c"),
        QStringLiteral("protocol.ssh.allow=always"), QStringLiteral("-c"),
        QStringLiteral("protocol.git.allow=always"), QStringLiteral("-c"),
        QStringLiteral("http.lowSpeedLimit=1000"), QStringLiteral("-c"),
        QStringLiteral("http.lowSpeedTime=30") };
}

ShellCommand::Limits remoteLimits()
{
    ShellCommand::Limits limits;
    limits.timeout = commandTimeout();
    limits.silenceLimit = std::chrono::milliseconds(silenceLimitMs.load());
    limits.fileMode = ChildFileMode::ownerOnly;
    return limits;
}

std::optional<QString> revisionOf(const QString &package)
{
    try {
        return ShellCommand::run({ QStringLiteral("git"), QStringLiteral("-C"), package,
                                     QStringLiteral("rev-parse"), QStringLiteral("HEAD") },
            std::nullopt, false, commandTimeout())
            .standardOutput.trimmed();
    } catch (const TandrelError &) {
        return std::nullopt;
    }
}

// A short list for a message: at most three names, then how many more.
QString someNames(const QStringList &names)
{
    QStringList shown = names.mid(0, 3);
    if (names.size() > 3)
        shown << QStringLiteral("%1 more").arg(names.size() - 3);
    return shown.join(QStringLiteral(", "));
}

// The paths of the submodule entries (gitlinks) in the commit at HEAD.
QStringList submodulesAtHead(const QString &package)
{
    QStringList paths;
    try {
        const QString listing = ShellCommand::run(
            { QStringLiteral("git"), QStringLiteral("-C"), package, QStringLiteral("-c"),
                QStringLiteral("core.quotePath=true"), QStringLiteral("ls-tree"), QStringLiteral("-r"),
                QStringLiteral("--full-tree"), QStringLiteral("HEAD") },
            std::nullopt, false, commandTimeout())
                                    .standardOutput;
        // "<mode> <type> <object>\t<path>"; a gitlink is mode 160000, type commit.
        for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("160000 ")))
                paths << line.section(QLatin1Char('\t'), 1);
        }
    } catch (const WorkCancelled &) {
        throw;
    } catch (const TandrelError &) {
    }
    return paths;
}

// Why a clone that succeeded holds no file. An empty repository and one whose
// HEAD names a branch it lacks look alike locally (a shallow clone fetches
// nothing for either); the branches the server lists tell them apart.
QString whyNothingCheckedOut(const QString &package)
{
    if (revisionOf(package)) {
        const QStringList submodules = submodulesAtHead(package);
        if (!submodules.isEmpty())
            return QStringLiteral("the commit at the repository's HEAD holds only submodules (%1), "
                                  "and submodules are not checked out.")
                .arg(someNames(submodules));
        return QStringLiteral("the commit at the repository's HEAD holds no files.");
    }
    QString head;
    try {
        head = ShellCommand::run(
            { QStringLiteral("git"), QStringLiteral("-C"), package, QStringLiteral("symbolic-ref"),
                QStringLiteral("--short"), QStringLiteral("HEAD") },
            std::nullopt, false, commandTimeout())
                   .standardOutput.trimmed();
    } catch (const WorkCancelled &) {
        throw;
    } catch (const TandrelError &) {
    }
    const QString headPart
        = head.isEmpty() ? QStringLiteral("its HEAD") : QStringLiteral("its HEAD ('%1')").arg(head);
    QStringList branches;
    try {
        const QString listing = ShellCommand::run(
            QStringList { QStringLiteral("git"), QStringLiteral("-C"), package } + remoteOptions()
                + QStringList { QStringLiteral("ls-remote"), QStringLiteral("--heads"),
                    QStringLiteral("origin") },
            std::nullopt, false, remoteLimits())
                                    .standardOutput;
        for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString ref = line.section(QLatin1Char('\t'), 1);
            if (ref.startsWith(QLatin1String("refs/heads/")))
                branches << ref.mid(int(qstrlen("refs/heads/")));
        }
    } catch (const WorkCancelled &) {
        throw;
    } catch (const TandrelError &) {
        return QStringLiteral("the repository is empty, or %1 names a branch it does not have.")
            .arg(headPart);
    }
    if (branches.isEmpty())
        return QStringLiteral("the repository is empty (it has no commits).");
    return QStringLiteral(
        "the repository's HEAD names the branch '%1', which it does not have (its branches: %2).")
        .arg(head.isEmpty() ? QStringLiteral("?") : head, someNames(branches));
}

// A file anywhere in the copy outside .git. Folders alone are nothing to
// scan: git leaves an empty one for each submodule it does not fetch.
bool holdsFiles(const QString &package)
{
    QList<QByteArray> folders { QFile::encodeName(package) };
    bool top = true;
    while (!folders.isEmpty()) {
        const QByteArray folder = folders.takeLast();
        const auto names = NativeFileNames::list(folder);
        if (!names)
            continue;
        for (const QByteArray &name : *names) {
            if (top && name == ".git")
                continue;
            const QByteArray path = folder + '/' + name;
            struct stat status
            {
            };
            if (::lstat(path.constData(), &status) != 0)
                continue;
            if (!S_ISDIR(status.st_mode))
                return true;
            folders << path;
        }
        top = false;
    }
    return false;
}

// Submodules and links stay off; "--" keeps the address from ever reading as
// an option. The copy lies in the private library, so it is owner-only
// whatever the umask. git calls a clone that checked out nothing a success:
// here it is an error that says why.
void clone(const QString &address, const QString &target)
{
    try {
        ShellCommand::run(
            QStringList { QStringLiteral("git"), QStringLiteral("-c"), QStringLiteral("core.symlinks=false") }
                + remoteOptions()
                + QStringList { QStringLiteral("clone"), QStringLiteral("--progress"),
                    QStringLiteral("--depth"), QStringLiteral("1"), QStringLiteral("--no-recurse-submodules"),
                    QStringLiteral("--"), address, target },
            std::nullopt, false, remoteLimits());
    } catch (const DomainError &error) {
        if (error.domain() != QLatin1String(ShellCommand::errorDomain))
            throw;
        throw DomainError(error.domain(), error.code(), withoutProgress(error.description()));
    }
    if (!holdsFiles(target))
        throw SkillQuarantineError::nothingCheckedOut(whyNothingCheckedOut(target));
}

// What git recorded as executable: the files themselves have lost their bits
// (now, or at the first scan of a rescanned package).
QSet<QByteArray> recordedExecutables(const QString &package)
{
    try {
        return GitIndexExecutables::fromStageListing(
            ShellCommand::run({ QStringLiteral("git"), QStringLiteral("-C"), package, QStringLiteral("-c"),
                                  QStringLiteral("core.quotePath=true"), QStringLiteral("ls-files"),
                                  QStringLiteral("--stage") },
                std::nullopt, false, commandTimeout())
                .standardOutput);
    } catch (const WorkCancelled &) {
        throw;
    } catch (const TandrelError &) {
        return {};
    }
}

struct Inspection
{
    SkillSecurityReport report;
    std::optional<ReviewRepoOverview> overview;
};

Inspection inspect(const QString &package)
{
    const CancelToken cancel = CancelToken::current();
    cancel.throwIfCancelled();
    PackagePermissions::stripExecutableBits(package);
    cancel.throwIfCancelled();
    std::function<void(const QString &)> hook;
    {
        const std::lock_guard lock(hooksMutex);
        hook = beforeScanHook;
    }
    if (hook)
        hook(package);
    Inspection inspection;
    inspection.report = SkillSecurityScanner::scan(package, recordedExecutables(package));
    cancel.throwIfCancelled();
    try {
        inspection.overview = SkillReviewBrowser::buildOverview(package);
    } catch (const std::exception &) {
        inspection.overview.reset();
    }
    return inspection;
}

// Records keep whole seconds, so what an operation returns equals what a reload gives.
QDateTime stampNow()
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

ExternalSkillReviewStatus statusAfterScan(
    ExternalSkillReviewStatus current, const SkillSecurityReport &report)
{
    if (report.criticalCount() > 0)
        return ExternalSkillReviewStatus::quarantined;
    if (current == ExternalSkillReviewStatus::approved)
        return ExternalSkillReviewStatus::pending;
    return current;
}

void applyInspection(ExternalSkillReview &review, Inspection inspection)
{
    review.status = statusAfterScan(review.status, inspection.report);
    review.report = std::move(inspection.report);
    review.overview = std::move(inspection.overview);
    review.updatedAt = stampNow();
}

void decide(const QUuid &id, ExternalSkillReviewStatus status, const std::optional<QString> &notes)
{
    const std::lock_guard lock(SkillQuarantineReviewsIO::recordsMutex());
    QList<ExternalSkillReview> reviews = loadForChange();
    ExternalSkillReview &review = find(reviews, id);
    review.status = status;
    review.notes = notes;
    review.updatedAt = stampNow();
    save(reviews);
}

} // namespace

ExternalSkillReview startReview(const QString &repositoryURL)
{
    const auto address = RepositoryAddress::cloneable(repositoryURL);
    if (!address)
        throw SkillQuarantineError::invalidURL();
    {
        // Refuse before cloning anything when the records could not be kept.
        const std::lock_guard lock(SkillQuarantineReviewsIO::recordsMutex());
        loadForChange();
    }
    const QUuid id = QUuid::createUuid();
    const QString folder = reviewFolder(id);
    const QString package = packageFolder(id);
    RecordFile::makeFolder(folder);
    try {
        clone(*address, package);
    } catch (...) {
        removeQuietly(folder);
        throw;
    }
    const std::optional<QString> revision = revisionOf(package);
    try {
        Inspection inspection = inspect(package);
        ExternalSkillReview review;
        review.id = id;
        review.repositoryURL = *address;
        review.resolvedRevision = revision;
        review.packagePath = package;
        review.status = inspection.report.criticalCount() > 0 ? ExternalSkillReviewStatus::quarantined
                                                              : ExternalSkillReviewStatus::pending;
        review.report = std::move(inspection.report);
        review.overview = std::move(inspection.overview);
        review.createdAt = stampNow();
        review.updatedAt = review.createdAt;

        const std::lock_guard lock(SkillQuarantineReviewsIO::recordsMutex());
        QList<ExternalSkillReview> reviews = loadForChange();
        reviews.removeIf([&](const ExternalSkillReview &other) { return other.id == id; });
        reviews.append(review);
        save(reviews);
        return review;
    } catch (...) {
        removeQuietly(folder);
        throw;
    }
}

void quarantineReview(const QUuid &id, const std::optional<QString> &notes)
{
    decide(id, ExternalSkillReviewStatus::quarantined, notes);
}

void approveReview(const QUuid &id, const std::optional<QString> &notes)
{
    decide(id, ExternalSkillReviewStatus::approved, notes);
}

PackageRemoval rejectReview(const QUuid &id, const std::optional<QString> &notes)
{
    decide(id, ExternalSkillReviewStatus::rejected, notes);
    // Recorded first, so a rejection that could not be saved keeps its package;
    // removed outside the lock, and a refresh finishing meanwhile sees the
    // rejection and discards its copy.
    return removePackage(id);
}

ExternalSkillReview rescanReview(const QUuid &id)
{
    const BusyClaim claim(id);
    {
        const std::lock_guard lock(SkillQuarantineReviewsIO::recordsMutex());
        QList<ExternalSkillReview> reviews = loadForChange();
        find(reviews, id);
    }
    const QString package = packageFolder(id);
    if (!isRealFolder(package))
        throw SkillQuarantineError::cannotRescan(missingPackageReason);
    Inspection inspection = inspect(package);

    const std::lock_guard lock(SkillQuarantineReviewsIO::recordsMutex());
    QList<ExternalSkillReview> reviews = loadForChange();
    ExternalSkillReview &review = find(reviews, id);
    if (review.status == ExternalSkillReviewStatus::rejected || !isRealFolder(package))
        throw SkillQuarantineError::cannotRescan(missingPackageReason);
    applyInspection(review, std::move(inspection));
    save(reviews);
    return review;
}

ExternalSkillReview refreshReview(const QUuid &id)
{
    const BusyClaim claim(id);
    QString address;
    {
        const std::lock_guard lock(SkillQuarantineReviewsIO::recordsMutex());
        QList<ExternalSkillReview> reviews = loadForChange();
        const ExternalSkillReview &review = find(reviews, id);
        if (review.status == ExternalSkillReviewStatus::rejected)
            throw SkillQuarantineError::cannotRescan(rejectedReason);
        if (!RepositoryAddress::hasScheme(review.repositoryURL))
            throw SkillQuarantineError::cannotRescan(localFolderReason);
        const auto cloneable = RepositoryAddress::cloneable(review.repositoryURL);
        if (!cloneable)
            throw SkillQuarantineError::invalidURL();
        address = *cloneable;
    }
    const QString folder = reviewFolder(id);
    const QString package = packageFolder(id);
    const QString fresh = folder + QStringLiteral("/repo-fresh-") + uuidText(QUuid::createUuid());
    RecordFile::makeFolder(folder);
    // The fresh copy is cloned and scanned beside the old one; only a scanned
    // copy ever takes the package's place.
    std::optional<QString> revision;
    std::optional<Inspection> inspection;
    try {
        clone(address, fresh);
        revision = revisionOf(fresh);
        inspection = inspect(fresh);
    } catch (...) {
        removeQuietly(fresh);
        throw;
    }

    // Under the lock only the swap and the save; the folders left over are
    // removed after it, so a decision never waits on a large delete.
    QString leftOver;
    ExternalSkillReview updated;
    std::exception_ptr failure;
    {
        const std::lock_guard lock(SkillQuarantineReviewsIO::recordsMutex());
        try {
            QList<ExternalSkillReview> reviews = loadForChange();
            ExternalSkillReview &review = find(reviews, id);
            if (review.status == ExternalSkillReviewStatus::rejected)
                throw SkillQuarantineError::cannotRescan(rejectedReason);
            const bool hadPackage = existsWithoutFollowing(package);
            const QString old = folder + QStringLiteral("/repo-old-") + uuidText(QUuid::createUuid());
            if (hadPackage)
                moveItem(package, old);
            try {
                moveItem(fresh, package);
            } catch (...) {
                if (hadPackage)
                    moveBackQuietly(old, package);
                throw;
            }
            applyInspection(review, std::move(*inspection));
            review.resolvedRevision = revision;
            try {
                save(reviews);
            } catch (...) {
                moveBackQuietly(package, fresh);
                if (hadPackage)
                    moveBackQuietly(old, package);
                throw;
            }
            updated = review;
            if (hadPackage)
                leftOver = old;
        } catch (...) {
            failure = std::current_exception();
            leftOver = fresh;
        }
    }
    if (!leftOver.isEmpty())
        removeQuietly(leftOver);
    if (failure)
        std::rethrow_exception(failure);
    return updated;
}

void setCommandTimeout(std::chrono::milliseconds timeout)
{
    commandTimeoutMs = timeout.count();
}

void setSilenceLimit(std::chrono::milliseconds limit)
{
    silenceLimitMs = limit.count();
}

void setBeforeScanHook(std::function<void(const QString &package)> hook)
{
    const std::lock_guard lock(hooksMutex);
    beforeScanHook = std::move(hook);
}

void setBeforeSaveHook(std::function<void()> hook)
{
    const std::lock_guard lock(hooksMutex);
    beforeSaveHook = std::move(hook);
}

} // namespace SkillQuarantineStore
