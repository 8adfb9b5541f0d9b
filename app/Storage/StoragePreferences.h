#pragma once

#include "Storage/DestinationBookmark.h"
#include "Storage/StoragePolicy.h"

#include <QObject>
#include <QString>

#include <optional>

// The storage rules and the automatic-offload folder, loaded from QSettings
// at first use and stored back on every change. Main thread only.
class StoragePreferences final : public QObject
{
    Q_OBJECT

public:
    // Loads from QSettings; without a remembered folder automatic offloading
    // is switched off (and stored so).
    explicit StoragePreferences(QObject *parent = nullptr);
    static StoragePreferences &shared();

    const StoragePolicy &policy() const { return m_policy; }
    // Stores and announces every assignment, equal values included.
    void setPolicy(const StoragePolicy &policy);
    // Empty when no folder was ever chosen.
    const QString &destinationPath() const { return m_destinationPath; }

    // Makes `folder` the offload folder after requireExternalDestination
    // accepts it; on any error nothing changes.
    void setDestination(const QString &folder);
    // The folder for an automatic offload, or RecordingArchiveError telling
    // the user what to fix (FileError when the folder is gone).
    QString resolveDestination() const;

signals:
    void policyChanged();
    void destinationPathChanged();

private:
    void persist();

    StoragePolicy m_policy;
    QString m_destinationPath;
    std::optional<DestinationBookmark> m_bookmark;
};
