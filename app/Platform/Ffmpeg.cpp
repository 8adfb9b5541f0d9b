#include "Platform/Ffmpeg.h"

#include "Session/TandrelLog.h"

extern "C" {
#include <libavdevice/version_major.h>
}

#include <dlfcn.h>
#include <mutex>

namespace {

// libavdevice brings libavfilter and dozens of codec and device libraries with it,
// which cost more start-up time than all of Qt Widgets; only a capture needs it, so
// it is opened here, at the first capture, instead of at process start.
void registerCaptureDevices()
{
    const QByteArray library = "libavdevice.so." + QByteArray::number(LIBAVDEVICE_VERSION_MAJOR);
    void *handle = dlopen(library.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        TandrelLog::line(QStringLiteral("The capture devices are unavailable: %1")
                .arg(QString::fromLocal8Bit(dlerror())));
        return;
    }
    using RegisterAll = void (*)();
    auto registerAll = reinterpret_cast<RegisterAll>(dlsym(handle, "avdevice_register_all"));
    if (!registerAll) {
        TandrelLog::line(QStringLiteral("The capture devices are unavailable: %1 has no avdevice_register_all")
                .arg(QString::fromLatin1(library)));
        return;
    }
    // The library stays loaded: libavformat keeps pointers into it from now on.
    registerAll();
}

} // namespace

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
        registerCaptureDevices();
        av_log_set_level(AV_LOG_ERROR);
    });
}

} // namespace Ffmpeg
