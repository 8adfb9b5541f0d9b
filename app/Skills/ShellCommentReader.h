#pragma once

#include "Skills/CommentReader.h"

// Comment lines of POSIX shell, as bash and dash both read it.
class ShellCommentReader final : public CommentReader
{
public:
    LineReading read(QByteArrayView line, SourceLineEnd end) override;
};
