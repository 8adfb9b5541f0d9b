#include "Platform/Ffmpeg.h"

#include "Core/TandrelLog.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavdevice/version_major.h>
}

#include <dlfcn.h>
#include <mutex>

namespace {

// libavdevice brings libavfilter and dozens of codec and device libraries with it,
// which cost more start-up time than all of Qt Widgets; only a capture needs it, so
// it is opened here, after the main window shows or at the first capture, instead
// of at process start. It may run off the GUI thread: TandrelLog writes through
// qInfo(), which is thread-safe.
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

int openInput(AVFormatContext **context, const QString &path)
{
    struct Named
    {
        const char *suffix;
        const char *demuxer;
    };
    static constexpr Named named[] = { { "mov", "mov" }, { "mp4", "mov" }, { "m4a", "mov" }, { "caf", "caf" },
        { "wav", "wav" } };
    const QByteArray nativePath = QFile::encodeName(path);
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const Named &entry : named) {
        if (suffix != QLatin1String(entry.suffix))
            continue;
        // On failure avformat_open_input() frees the context and clears the pointer.
        if (const AVInputFormat *format = av_find_input_format(entry.demuxer);
            format && avformat_open_input(context, nativePath.constData(), format, nullptr) >= 0)
            return 0;
        break;
    }
    return avformat_open_input(context, nativePath.constData(), nullptr, nullptr);
}

} // namespace Ffmpeg
