#pragma once

#include "Platform/Ffmpeg.h"
#include "Platform/H264MovieWriter.h"
#include "Support/Capture/WaitUntil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QThread>

#include <cmath>
#include <functional>
#include <vector>

namespace tandrel::test {

// Loudness of the movie's audio track, one root-mean-square value per tenth of a second.
inline std::vector<double> audioLoudness(const QString &path)
{
    std::vector<double> windows;
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return windows;
    Ffmpeg::Input input(context);
    avformat_find_stream_info(context, nullptr);
    const AVCodec *codec = nullptr;
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0)
        return windows;
    Ffmpeg::CodecContext decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), context->streams[index]->codecpar);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return windows;
    Ffmpeg::Packet packet(av_packet_alloc());
    Ffmpeg::Frame frame(av_frame_alloc());
    const int window = decoder->sample_rate / 10;
    double sum = 0;
    int count = 0;
    auto take = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const auto *samples
                = reinterpret_cast<const float *>(frame->data[0]); // planar float, first channel
            for (int i = 0; i < frame->nb_samples; ++i) {
                sum += samples[i] * samples[i];
                if (++count == window) {
                    windows.push_back(std::sqrt(sum / count));
                    sum = 0;
                    count = 0;
                }
            }
        }
    };
    while (av_read_frame(context, packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            take();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    take();
    return windows;
}

// What libavformat reads back from a movie file.
struct MovieFacts
{
    bool opened = false;
    QString container;
    int videoTracks = 0;
    int audioTracks = 0;
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    AVCodecID audioCodec = AV_CODEC_ID_NONE;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;
    double durationSeconds = 0;
    int decodedFrames = 0;
};

inline MovieFacts probeMovie(const QString &path, bool countFrames = false)
{
    MovieFacts facts;
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return facts;
    Ffmpeg::Input input(context);
    if (avformat_find_stream_info(context, nullptr) < 0)
        return facts;
    facts.opened = true;
    facts.container = QString::fromLatin1(context->iformat->name);
    int videoIndex = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters *p = context->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++facts.videoTracks;
            videoIndex = static_cast<int>(i);
            facts.videoCodec = p->codec_id;
            facts.width = p->width;
            facts.height = p->height;
            facts.pixelFormat = static_cast<AVPixelFormat>(p->format);
            if (context->streams[i]->duration > 0)
                facts.durationSeconds
                    = context->streams[i]->duration * av_q2d(context->streams[i]->time_base);
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++facts.audioTracks;
            facts.audioCodec = p->codec_id;
        }
    }
    if (countFrames && videoIndex >= 0) {
        Ffmpeg::Packet packet(av_packet_alloc());
        while (av_read_frame(context, packet.get()) >= 0) {
            if (packet->stream_index == videoIndex)
                ++facts.decodedFrames;
            av_packet_unref(packet.get());
        }
    }
    return facts;
}

// A real H.264 movie whose frame n is flat grey of level (3 n) mod 256, so a
// still tells which frame it came from.
inline void writeGreyRampMovie(const QString &path, int frames, int width = 64, int height = 48)
{
    H264MovieWriter writer(
        path, { width, height }, { width, height, AV_PIX_FMT_BGR0 }, H264MovieWriter::AudioTrack::none);
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
    for (int n = 0; n < frames; ++n) {
        std::fill(picture.begin(), picture.end(), static_cast<uint8_t>((3 * n) % 256));
        const uint8_t *planes[4] = { picture.data(), nullptr, nullptr, nullptr };
        const int strides[4] = { width * 4, 0, 0, 0 };
        writer.writeVideo(planes, strides, n);
    }
    writer.finish();
}

// The frame number a grey-ramp still shows (from its centre pixel).
inline int greyRampFrame(const QImage &still)
{
    return qRound(qGray(still.pixel(still.width() / 2, still.height() / 2)) / 3.0);
}

} // namespace tandrel::test
