#pragma once

#include "Skills/CommentLanguage.h"

#include <QByteArrayView>

// Whether a program can read its own text, and so run its comment lines:
// Python through __file__, inspect, linecache, sys.argv, a frame's
// co_filename; JavaScript through __filename, import.meta, process.argv, a
// stack trace or arguments.callee; either through /proc (/proc/self/cmdline
// names the running script) or its own file name in a string. Names are
// matched as whole words anywhere in the text, comments and strings included,
// after \u, \U and \x escapes are read as the characters they stand for
// (node reads `__\u0066ilename` as __filename), and a pair ("sys" and
// "modules") anywhere apart: a match too many only keeps comment lines at the
// severity of code. A program that builds such a name from pieces is not
// seen: no reading of the text can follow that.
namespace SelfReadingSource {

// language: python or javascript. fileName: the base name of the file that
// holds the text.
bool namesItsOwnSource(QByteArrayView utf8Text, QByteArrayView fileName, CommentLanguage language);

} // namespace SelfReadingSource
