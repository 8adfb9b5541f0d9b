#pragma once

#include "Skills/CommentReader.h"

// Comment lines of JavaScript.
class JavaScriptCommentReader final : public CommentReader
{
public:
    LineReading read(QByteArrayView line, SourceLineEnd end) override;
};
