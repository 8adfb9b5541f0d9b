#pragma once

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

// Owning handles and error texts for the FFmpeg objects the media classes share.
namespace Ffmpeg {

QString errorText(int code);
// Registers the capture devices (x11grab, pulse) and keeps the libraries'
// chatter (encoder statistics) out of the log; once per process.
void initialize();
// avformat_open_input() for a media file, read first with the demuxer its
// suffix names (".mov", ".caf", ".wav"...), as Tandrel's own movies and
// narrations are. Only a file without such a suffix, or one that demuxer
// refuses, is probed by every demuxer FFmpeg has: probing runs each one's
// detector, and that code then stays resident for good. The error is the
// probe's, as from avformat_open_input() alone.
int openInput(AVFormatContext **context, const QString &path);

struct InputCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecContextFreer
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameFreer
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFreer
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScalerFreer
{
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
struct ResamplerFreer
{
    void operator()(SwrContext *context) const { swr_free(&context); }
};

using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Scaler = std::unique_ptr<SwsContext, ScalerFreer>;
using Resampler = std::unique_ptr<SwrContext, ResamplerFreer>;

} // namespace Ffmpeg
