#pragma once

#include <QString>

// FFmpeg's own wording for one of its negative status codes.
QString ffmpegErrorText(int status);
