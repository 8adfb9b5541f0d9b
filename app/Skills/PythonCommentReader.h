#pragma once

#include "Skills/CommentReader.h"

// Comment lines of Python.
class PythonCommentReader final : public CommentReader
{
public:
    LineReading read(QByteArrayView line, SourceLineEnd end) override;
};
