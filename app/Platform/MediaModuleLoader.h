#pragma once

#include <QString>

class MediaModule;

// Opens Tandrel's media library (FFmpeg and its codecs) at the first call and
// hands out its module; later calls return the same one. Any thread may call:
// the first caller opens the library, callers meanwhile wait for it. When the
// library is missing or cannot be loaded, module() is null and
// unavailableReason() says why, so that capture, voice notes and transcription
// report it instead of taking the application down.
namespace MediaModuleLoader {

MediaModule *module();
// Why module() is null; empty once it is loaded.
QString unavailableReason();
// The module, or raises TandrelError with unavailableReason().
MediaModule &require();

} // namespace MediaModuleLoader
