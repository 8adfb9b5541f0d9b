#pragma once

#include "Skills/CommentReader.h"

#include <QByteArray>

#include <string>
#include <vector>

// A file's lines as the scanner splits it (at LF, CR LF and a lone CR), for
// the language readers' tests; no empty line after a final line end.
struct ReaderTestLine
{
    QByteArray text;
    SourceLineEnd end = SourceLineEnd::lf;
};
std::vector<ReaderTestLine> splitReaderTestLines(const QByteArray &file);

// One letter a line: c comment, l live, x lost (the reader is not asked again
// after its first lost, as the scanner does).
std::string commentReadings(CommentReader &reader, const std::vector<ReaderTestLine> &lines);
