#pragma once

#include "Library/Session.h"

#include <QDateTime>

// What decides whether one recording's media may be offloaded automatically.
struct StorageCandidate
{
    Session session;
    // meta.json read and final.
    bool finished = false;
    // The offload receipt exists in the folder.
    bool archived = false;
    // A regular file that RecordingArchiveService::isMedia accepts.
    bool hasMedia = false;
    // The stop (else creation) time or the latest modification inside, if later.
    QDateTime lastActivity;
};
