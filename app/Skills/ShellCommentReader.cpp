#include "Skills/ShellCommentReader.h"

LineReading ShellCommentReader::read(QByteArrayView, SourceLineEnd)
{
    return LineReading::lost;
}
