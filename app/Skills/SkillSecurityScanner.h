#pragma once

#include "Skills/SkillSecurityReport.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// Static review of a downloaded skill package: walks every file, reports
// hidden paths and dependency manifests, and runs the line rules over each
// text file. Reads only; never changes, runs or follows anything out of the package.
namespace SkillSecurityScanner {

// Raises FileError for the first regular file that cannot be read. A link is
// followed only to a target inside the package; a missing or unlistable
// folder gives an empty report.
SkillSecurityReport scan(const QString &folder);

// The line rules over one text file: UTF-8, or bytes that are not (read with
// replacement characters). Lines end at LF and CR LF. Findings are appended in line order, rule order within a line.
void scanText(QByteArrayView utf8Text, const QString &relativePath, QList<SecurityFinding> &findings);

// The lower-case file names reported as dependency manifests.
const QStringList &dependencyManifestNames();

} // namespace SkillSecurityScanner
