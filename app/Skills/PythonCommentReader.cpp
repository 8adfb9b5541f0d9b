#include "Skills/PythonCommentReader.h"

LineReading PythonCommentReader::read(QByteArrayView, SourceLineEnd)
{
    return LineReading::lost;
}
