#pragma once

#include "Library/Session.h"

#include <QStringList>

// What the review brief screen looks up in a recording's folder each time it
// refreshes; nothing is cached.
namespace ReviewBriefFolder {

// browser/pins/ holds a visible entry, or console.jsonl or
// network-failures.jsonl is not empty. The recording's kind plays no part.
bool hasBrowserCompanionArtifacts(const Session &session);

// The PNG screenshots of pins/ (browser review brief) or clicks/ (otherwise):
// visible regular files (no links), extension "png" in any case, sorted by
// file name as plain text.
QStringList screenshotFiles(const Session &session);

} // namespace ReviewBriefFolder
