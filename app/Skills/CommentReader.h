#pragma once

#include "Skills/CommentLanguage.h"
#include "Skills/LineReading.h"
#include "Skills/SourceLineEnd.h"

#include <QByteArrayView>

// Reads a file of one language from its first byte and tells which lines lie
// wholly in comments, for the rules that report commented-out code apart from
// live code. A reader is sure or it gives up: a line is a comment only when
// everything before it was read with a model of the language that places it
// for certain; the first construct the model does not cover makes the reader
// lost for the rest of the file.
class CommentReader
{
public:
    virtual ~CommentReader() = default;

    // Every line of the file in order, from the first, as the file's bytes
    // without the line's end; end is how the line ended (the last line's is
    // lf). Never called again after it answered lost.
    virtual LineReading read(QByteArrayView line, SourceLineEnd end) = 0;
    // A line read only on the way to a later one: whether it is a comment
    // does not matter, only whether the reader is lost, which it may also
    // answer at a later line (as lost there).
    virtual LineReading pass(QByteArrayView line, SourceLineEnd end) { return read(line, end); }
    // The language the last line was read in (a Markdown file's lines are
    // read in their block's language).
    virtual CommentLanguage languageOfLastLine() const = 0;
};
