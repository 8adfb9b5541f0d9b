#pragma once

#include "Skills/CommentLanguage.h"

#include <QByteArrayView>
#include <QList>
#include <QStringView>

// Whether a program can read its own text, and so run its comment lines:
// Python through __file__, inspect, linecache, sys.argv, a frame's
// co_filename; JavaScript through __filename, import.meta, process.argv, a
// stack trace or arguments.callee; either through its own file name in a
// string. Names are matched as whole words anywhere in the file, comments and
// strings included, and a pair ("sys" and "modules") anywhere apart: a match
// too many only keeps the file's comment lines at the severity of code. A
// program that builds such a name from pieces is not seen: no reading of the
// text can follow that.
namespace SelfReadingSource {

// languages: those that read the file (a Markdown file's fenced blocks may be
// Python or JavaScript, so both count there).
bool namesItsOwnSource(QByteArrayView utf8Text, QStringView relativePath, const QList<CommentLanguage> &languages);

} // namespace SelfReadingSource
