#pragma once

#include "Library/Session.h"

#include <QList>
#include <QString>

// Removes what interrupted transfers left behind: staging folders that no
// running transfer holds (StagingFolder). Each removal is logged with the
// space it freed. A sweep never raises: a folder it cannot remove is logged
// and kept, and the work that follows the sweep goes ahead.
namespace StagingSweep {

// The folders named `prefix` + a UUID directly inside `folder`; returns the bytes freed.
qint64 sweep(const QString &folder, const QString &prefix);
// The restore staging folders of every recording, before the library is measured.
qint64 sweepRecordings(const QList<Session> &sessions);

} // namespace StagingSweep
