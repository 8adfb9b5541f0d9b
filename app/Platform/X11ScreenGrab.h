#pragma once

#include "Platform/Ffmpeg.h"
#include "Platform/H264MovieWriter.h"

#include <QByteArray>
#include <QRect>

#include <atomic>

// libavdevice's x11grab over one area of an X display, paced by the device at
// the given rate, pointer drawn in. Used from one thread only.
class X11ScreenGrab
{
public:
    // Raises TandrelError when the display or the device cannot be opened.
    X11ScreenGrab(const QByteArray &displayName, const QRect &area, int framesPerSecond);

    H264MovieWriter::VideoSource source() const { return m_source; }

    // A read under way gives up once `stop` is set, where the device asks;
    // `stop` outlives the grab.
    void stopWhen(const std::atomic<bool> &stop);
    // Blocks until the device's next frame. Returns 0, or a negative FFmpeg error
    // once the stream has died (display gone, X error). pts is wall-clock microseconds.
    int read(AVPacket *packet);
    // The picture planes inside a packet from read().
    void planes(const AVPacket *packet, uint8_t *data[4], int strides[4]) const;

private:
    Ffmpeg::Input m_input;
    H264MovieWriter::VideoSource m_source;
};
