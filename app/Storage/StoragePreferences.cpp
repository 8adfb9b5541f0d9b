#include "Storage/StoragePreferences.h"

#include "Core/TandrelStorage.h"
#include "Platform/VolumeInspector.h"
#include "Storage/ArchivePosix.h"
#include "Storage/RecordingArchiveError.h"
#include "Storage/RecordingArchiveService.h"

#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <sys/stat.h>

namespace {
const QString policyKey = QStringLiteral("storage.policy");
const QString pathKey = QStringLiteral("storage.destinationPath");
const QString bookmarkKey = QStringLiteral("storage.destinationBookmark");
const QString volumeKey = QStringLiteral("storage.destinationVolumeID");
} // namespace

StoragePreferences::StoragePreferences(QObject *parent)
    : QObject(parent)
{
    const QSettings settings;
    bool policyStored = false;
    if (settings.contains(policyKey)) {
        if (const std::optional<StoragePolicy> stored
            = StoragePolicy::decode(settings.value(policyKey).toByteArray())) {
            m_policy = *stored;
            policyStored = true;
        }
    }
    m_destinationPath = settings.value(pathKey).toString();
    if (settings.contains(bookmarkKey))
        m_bookmark = DestinationBookmark::decode(settings.value(bookmarkKey).toByteArray());
    if (m_bookmark) {
        // The volume id is kept under its own key as well; that one wins.
        m_bookmark->volumeID = settings.contains(volumeKey)
            ? std::optional<QString>(settings.value(volumeKey).toString())
            : std::nullopt;
    } else if (m_policy.automaticOffloadEnabled || !policyStored) {
        // Written only when it changes: each write syncs the settings file to
        // disk, which every start would otherwise wait for.
        StoragePolicy policy = m_policy;
        policy.automaticOffloadEnabled = false;
        setPolicy(policy);
    }
}

StoragePreferences &StoragePreferences::shared()
{
    static StoragePreferences *instance = new StoragePreferences;
    return *instance;
}

void StoragePreferences::setPolicy(const StoragePolicy &policy)
{
    m_policy = policy;
    persist();
    emit policyChanged();
}

void StoragePreferences::persist()
{
    QSettings().setValue(policyKey, m_policy.encode());
}

void StoragePreferences::setDestination(const QString &folder)
{
    RecordingArchiveService::requireExternalDestination(TandrelStorage::root(), folder);
    const QString path = QFileInfo(folder).canonicalFilePath();
    const VolumeFacts facts = VolumeInspector::current().facts(path);
    m_bookmark = DestinationBookmark { path, facts.volumeID };
    m_destinationPath = path;
    emit destinationPathChanged();

    QSettings settings;
    settings.setValue(bookmarkKey, m_bookmark->encode());
    if (facts.volumeID)
        settings.setValue(volumeKey, *facts.volumeID);
    else
        settings.remove(volumeKey);
    settings.setValue(pathKey, path);
}

QString StoragePreferences::resolveDestination() const
{
    if (!m_bookmark)
        throw RecordingArchiveError::invalid(
            QStringLiteral("Choose an external or network folder for automatic offloading."));
    const QString &path = m_bookmark->path;
    struct stat status
    {
    };
    if (::stat(ArchivePosix::native(path).c_str(), &status) != 0)
        ArchivePosix::fail(path, errno);
    if (!S_ISDIR(status.st_mode))
        throw RecordingArchiveError::invalid(
            QStringLiteral("The offload folder moved or changed. Choose it again in Storage settings."));
    if (m_bookmark->volumeID) {
        const VolumeFacts facts = VolumeInspector::current().facts(path);
        if (!facts.volumeID || *facts.volumeID != *m_bookmark->volumeID)
            throw RecordingArchiveError::invalid(
                QStringLiteral("The connected drive does not match the chosen offload destination."));
    }
    RecordingArchiveService::requireExternalDestination(TandrelStorage::root(), path);
    return path;
}
