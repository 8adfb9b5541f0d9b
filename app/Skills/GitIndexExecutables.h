#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

// The files a git work tree's index records as executable (mode 100755): the
// quarantine strips execute bits from the files themselves, yet the scanner
// must know which ones a shell would run once the package is installed.
namespace GitIndexExecutables {

// From `git ls-files --stage` with core.quotePath on: native paths relative
// to the work tree (a quoted path's escapes undone, so names that are not
// UTF-8 come back as their bytes).
QSet<QByteArray> fromStageListing(const QString &listing);

} // namespace GitIndexExecutables
