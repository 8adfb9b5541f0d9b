#pragma once

#include <QString>
#include <QtGlobal>

// The size a CAF file's data chunk declares, set from the file on disk:
// needs no muxer, so it also serves a file whose writer cannot finish it.
namespace CafDataSize {

// Cuts the file `fd` is open on (for writing) to whole frames of
// `bytesPerFrame` after `dataStart` (where the samples begin) and writes
// their size into the data chunk; how many frames it holds, or -1.
qint64 cutToWholeFrames(int fd, qint64 dataStart, qint64 bytesPerFrame);

// A file whose writer never closed it (the process is being ended with the
// writer's thread stuck): when its data chunk still declares no size (-1),
// the file is cut to whole sample frames and the chunk given their size, the
// frame's size read from the file's own header. False when nothing changed.
bool sealUnfinished(const QString &path);

} // namespace CafDataSize
