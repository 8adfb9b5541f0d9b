#pragma once

#include "Core/TandrelError.h"

#include <QString>

#include <optional>

// The hidden folder in which a transfer builds its copy: ".tandrel-transfer-"
// + uuid on a destination, ".tandrel-restore-" + UUID in a recording. A lock
// file inside it, held with flock(2) for as long as this object lives, tells
// the folder of a running transfer (in this or another process) from one that
// a crash left behind; the lock goes with the process, so a killed transfer
// leaves an unlocked folder that the next sweep removes.
class StagingFolder
{
public:
    // Creates parent/name and takes its lock. Raises FileError.
    StagingFolder(const QString &parent, const QString &name);
    // Removes the folder with all it holds, unless it was kept; a failed
    // removal is left to the next sweep.
    ~StagingFolder();
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    const QString &path() const { return m_path; }

    // The folder was moved to its final name: its lock file goes, the folder stays.
    void keepAs(const QString &finalFolder);

    // An error about a path inside the staging folder, told about the same
    // place below `finalFolder`: the staging folder is gone by the time the
    // user reads it. Errors about other paths are returned as they are.
    FileError shownAs(const FileError &error, const QString &finalFolder) const;

    // The prefix followed by a UUID (either case): a name this class gives.
    static bool isStagingName(const QString &name, const QString &prefix);

    // Removes the staging folder at `path` when no running transfer holds its
    // lock; returns the bytes of the files removed, nullopt when it is in use
    // or is not a real folder (a link is never followed). Raises FileError.
    static std::optional<qint64> removeUnowned(const QString &path);

private:
    QString m_path;
    QString m_lockName;
    int m_folderFd = -1;
    int m_lockFd = -1;
    bool m_kept = false;
};
