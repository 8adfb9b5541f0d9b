#include "Storage/StorageSnapshot.h"

#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Core/Utf8Text.h"
#include "Library/SessionMeta.h"
#include "Platform/VolumeInspector.h"
#include "Storage/FolderWalk.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingArchiveService.h"
#include "Storage/TransferCancelled.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

void checkCancelled(const std::atomic<bool> *cancelled)
{
    if (cancelled && cancelled->load())
        throw TransferCancelled();
}

qint64 modifiedMs(const struct stat &status)
{
    return static_cast<qint64>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000;
}

// Only files under the media folders can be media; the byte test spares the
// decoding of every other path.
bool mayBeMedia(const std::string &relativePath)
{
    return relativePath.starts_with("video/") || relativePath.starts_with("voice/")
        || relativePath.starts_with("narration/");
}

const std::string receiptName = RecordingArchiveNames::receiptFile.toStdString();

// Session folders share their parent: it is resolved once, and each folder
// costs one lstat instead of one per path component.
class FolderResolver
{
public:
    std::string resolve(const QString &folder)
    {
        const QFileInfo info(folder);
        const QString parent = info.path();
        auto cached = m_parents.find(parent);
        if (cached == m_parents.end())
            cached = m_parents.insert(
                parent, QFile::encodeName(QFileInfo(parent).canonicalFilePath()).toStdString());
        if (cached->empty())
            return {};
        const std::string leaf = *cached + '/' + QFile::encodeName(info.fileName()).toStdString();
        struct stat status
        {
        };
        if (::lstat(leaf.c_str(), &status) != 0)
            return {};
        if (S_ISLNK(status.st_mode))
            return QFile::encodeName(QFileInfo(folder).canonicalFilePath()).toStdString();
        return S_ISDIR(status.st_mode) ? leaf : std::string();
    }

private:
    QHash<QString, std::string> m_parents;
};

// meta.json with one open and one read (never a FIFO); nullopt as SessionMeta::read.
std::optional<SessionMeta> readMeta(const Session &session)
{
    const std::string path = QFile::encodeName(session.metaPath()).toStdString();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    struct stat status
    {
    };
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size < 1'000'000) {
        bytes.resize(static_cast<qsizetype>(status.st_size));
        const ssize_t count = ::read(fd, bytes.data(), static_cast<size_t>(bytes.size()));
        bytes.resize(count < 0 ? 0 : static_cast<qsizetype>(count));
    }
    ::close(fd);
    const std::optional<QJsonObject> object = TandrelJson::decodeObject(bytes);
    return object ? SessionMeta::fromJson(*object) : std::nullopt;
}

// What the walk learns of one recording's folder.
struct FolderFacts
{
    std::optional<SessionMeta> meta;
    // The folder with links resolved; empty when it cannot be resolved.
    std::string base;
    qint64 lastActivityMs = 0;
    bool hasMedia = false;
    // The offload receipt lies in the folder.
    bool archived = false;
    bool incomplete = false;
    bool walked = false;

    void take(const FolderWalk::Item &item, const std::string &relativePath)
    {
        if (S_ISLNK(item.status.st_mode)) {
            incomplete = true;
            return;
        }
        lastActivityMs = std::max(lastActivityMs, modifiedMs(item.status));
        if (relativePath == receiptName)
            archived = true;
        if (!hasMedia && S_ISREG(item.status.st_mode) && mayBeMedia(relativePath)
            && RecordingArchiveService::isMedia(Utf8Text::decode(relativePath.c_str())))
            hasMedia = true;
    }
};

// A recording outside the measured root gets a walk of its own; a folder
// that cannot be walked whole leaves the recording out.
void walkAlone(FolderFacts &facts, const std::atomic<bool> *cancelled)
{
    try {
        FolderWalk::walk(Utf8Text::decode(facts.base.c_str()), [&](const FolderWalk::Item &item) {
            checkCancelled(cancelled);
            facts.take(item, item.relativePath);
            return FolderWalk::Visit::descend;
        });
        facts.walked = true;
    } catch (const FileError &) {
        facts.incomplete = true;
    }
}

} // namespace

StorageSnapshot StorageSnapshot::scan(
    const QString &root, const QList<Session> &sessions, const std::atomic<bool> *cancelled)
{
    std::vector<FolderFacts> facts(static_cast<std::size_t>(sessions.size()));
    std::unordered_map<std::string, std::size_t> byBase;
    FolderResolver resolver;
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        const Session &session = sessions.at(i);
        FolderFacts &folder = facts[static_cast<std::size_t>(i)];
        folder.meta = readMeta(session);
        folder.lastActivityMs
            = (folder.meta && folder.meta->stoppedAt ? *folder.meta->stoppedAt : session.createdAt)
                  .toMSecsSinceEpoch();
        folder.base = resolver.resolve(session.folder);
        if (!folder.base.empty())
            byBase.emplace(folder.base, static_cast<std::size_t>(i));
    }

    // One walk of the root gives the used bytes and, for every recording
    // below it, its facts: a second walk per recording would double the work.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const std::string rootBase = QFile::encodeName(canonicalRoot).toStdString();
    qint64 usedBytes = 0;
    std::optional<std::size_t> active;
    int activeDepth = -1;
    if (const auto found = byBase.find(rootBase); found != byBase.end())
        active = found->second;
    const auto visit = [&](const FolderWalk::Item &item) {
        checkCancelled(cancelled);
        if (active && activeDepth >= 0 && item.depth <= activeDepth)
            active.reset();
        if (S_ISREG(item.status.st_mode))
            usedBytes += static_cast<qint64>(item.status.st_size);
        if (active) {
            FolderFacts &folder = facts[*active];
            folder.take(item, item.absolutePath.substr(folder.base.size() + 1));
        } else if (S_ISDIR(item.status.st_mode)) {
            if (const auto found = byBase.find(item.absolutePath); found != byBase.end()) {
                active = found->second;
                activeDepth = item.depth;
            }
        }
        return FolderWalk::Visit::descend;
    };
    FolderWalk::walk(canonicalRoot.isEmpty() ? root : canonicalRoot, visit);
    if (active && activeDepth < 0)
        facts[*active].walked = true;
    for (const auto &[base, index] : byBase) {
        if (base.starts_with(rootBase + '/'))
            facts[index].walked = true;
    }

    StorageSnapshot snapshot;
    snapshot.usedBytes = usedBytes;
    snapshot.availableBytes = VolumeInspector::current().facts(root).availableBytes;
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        checkCancelled(cancelled);
        FolderFacts &folder = facts[static_cast<std::size_t>(i)];
        if (folder.base.empty())
            continue;
        if (!folder.walked)
            walkAlone(folder, cancelled);
        if (folder.incomplete)
            continue;
        const Session &session = sessions.at(i);
        snapshot.candidates.append(
            StorageCandidate { session, folder.meta && folder.meta->final, folder.archived, folder.hasMedia,
                QDateTime::fromMSecsSinceEpoch(folder.lastActivityMs, Qt::UTC) });
    }
    return snapshot;
}
