#include "Skills/JavaScriptCommentReader.h"

LineReading JavaScriptCommentReader::read(QByteArrayView, SourceLineEnd)
{
    return LineReading::lost;
}
