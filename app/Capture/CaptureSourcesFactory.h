#pragma once

#include "Capture/CaptureSources.h"

#include <QString>

// Picks the capture sources for this session. Each role gets its Linux
// implementation when it can run here, otherwise a null source that refuses
// with an "unavailable" reason. TANDREL_CAPTURE_BACKEND=null forces the null
// sources everywhere (headless runs, tests that want no desktop).
namespace CaptureSourcesFactory {

CaptureSources makeCaptureSources();
// Every role filled with its null source; reason is what the refusals say.
CaptureSources makeNullCaptureSources(const QString &reason);
// Fills each empty role of sources with its null source.
void fillMissingWithNull(CaptureSources &sources, const QString &reason);

} // namespace CaptureSourcesFactory
