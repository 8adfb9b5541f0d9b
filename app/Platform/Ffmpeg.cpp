#include "Platform/Ffmpeg.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <mutex>

namespace Ffmpeg {

QString errorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

void initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        avdevice_register_all();
        av_log_set_level(AV_LOG_ERROR);
    });
}

} // namespace Ffmpeg
