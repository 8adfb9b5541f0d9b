#include "Platform/X11ScreenGrab.h"

#include "Core/TandrelError.h"
#include "Platform/DeviceReadStop.h"

extern "C" {
#include <libavutil/imgutils.h>
}

X11ScreenGrab::X11ScreenGrab(const QByteArray &displayName, const QRect &area, int framesPerSecond)
{
    Ffmpeg::initialize();
    const AVInputFormat *device = av_find_input_format("x11grab");
    if (!device)
        throw TandrelError(QStringLiteral("Screen capture through x11grab is not available"));

    AVDictionary *options = nullptr;
    av_dict_set(&options, "framerate", QByteArray::number(framesPerSecond).constData(), 0);
    av_dict_set(&options, "video_size",
        QStringLiteral("%1x%2").arg(area.width()).arg(area.height()).toLatin1().constData(), 0);
    av_dict_set(&options, "draw_mouse", "1", 0);
    const QByteArray url = (displayName.isEmpty() ? qgetenv("DISPLAY") : displayName) + '+'
        + QByteArray::number(area.x()) + ',' + QByteArray::number(area.y());

    AVFormatContext *context = nullptr;
    const int status = avformat_open_input(&context, url.constData(), device, &options);
    av_dict_free(&options);
    if (status < 0) {
        throw TandrelError(QStringLiteral("Could not capture the display %1: %2")
                               .arg(QString::fromLocal8Bit(url), Ffmpeg::errorText(status)));
    }
    m_input.reset(context);
    const AVCodecParameters *parameters = context->streams[0]->codecpar;
    m_source = { parameters->width, parameters->height, static_cast<AVPixelFormat>(parameters->format) };
}

void X11ScreenGrab::stopWhen(const std::atomic<bool> &stop)
{
    stopReadingWhen(m_input.get(), stop);
}

int X11ScreenGrab::read(AVPacket *packet)
{
    int status;
    do {
        status = av_read_frame(m_input.get(), packet);
    } while (status == AVERROR(EAGAIN));
    return status;
}

void X11ScreenGrab::planes(const AVPacket *packet, uint8_t *data[4], int strides[4]) const
{
    av_image_fill_arrays(data, strides, packet->data, m_source.format, m_source.width, m_source.height, 1);
}
