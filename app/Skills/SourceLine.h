#pragma once

#include "Skills/SourceLineEnd.h"

#include <QByteArrayView>

// One line of a scanned file as the scanner splits it: its bytes without
// the line's end, and how it ended.
struct SourceLine
{
    QByteArrayView text;
    SourceLineEnd end = SourceLineEnd::lf;
};
