#include "Support/ScreenClock.h"

#include "Platform/Ffmpeg.h"

#include <QFile>
#include <QPainter>

#include <algorithm>

namespace tandrel::test::ScreenClock {
namespace {

constexpr qint64 valueMask = (1 << 24) - 1;

uint32_t encode(qint64 wallMs)
{
    const uint32_t value = static_cast<uint32_t>(wallMs & valueMask);
    const uint32_t check = ((value >> 16) ^ (value >> 8) ^ value ^ 0x5a) & 0xff;
    return check << 24 | value;
}

} // namespace

void paint(QPainter &painter, qint64 wallMs)
{
    const uint32_t code = encode(wallMs);
    for (int cell = 0; cell < cells; ++cell) {
        const bool one = (code >> (cells - 1 - cell)) & 1;
        painter.fillRect(cell * cellWidth, 0, cellWidth, cellHeight, one ? Qt::white : Qt::black);
    }
}

std::optional<qint64> read(const uint8_t *grey, int stride, int pictureWidth, int pictureHeight, double scale)
{
    uint32_t code = 0;
    // The middle of each cell, away from the edges the encoder blurs.
    const int halfWidth = std::max(1, static_cast<int>(cellWidth * scale / 4));
    const int halfHeight = std::max(1, static_cast<int>(cellHeight * scale / 4));
    for (int cell = 0; cell < cells; ++cell) {
        const int cx = static_cast<int>((cell + 0.5) * cellWidth * scale);
        const int cy = static_cast<int>(0.5 * cellHeight * scale);
        if (cx + halfWidth >= pictureWidth || cy + halfHeight >= pictureHeight)
            return std::nullopt;
        long sum = 0;
        long count = 0;
        for (int y = cy - halfHeight; y < cy + halfHeight; ++y) {
            for (int x = cx - halfWidth; x < cx + halfWidth; ++x) {
                sum += grey[static_cast<size_t>(y) * stride + x];
                ++count;
            }
        }
        code = code << 1 | (sum / count > 128 ? 1u : 0u);
    }
    const qint64 value = code & valueMask;
    if (encode(value) != code)
        return std::nullopt;
    return value;
}

qint64 difference(qint64 shownMs, qint64 wallMs)
{
    const qint64 span = valueMask + 1;
    qint64 d = (shownMs - (wallMs & valueMask)) % span;
    if (d < -span / 2)
        d += span;
    if (d >= span / 2)
        d -= span;
    return d;
}

std::vector<Frame> readMovie(const QString &path, int screenWidth)
{
    std::vector<Frame> frames;
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return frames;
    Ffmpeg::Input input(context);
    if (avformat_find_stream_info(context, nullptr) < 0)
        return frames;
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return frames;
    const AVStream *stream = context->streams[index];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    Ffmpeg::CodecContext decoder(avcodec_alloc_context3(codec));
    if (!codec || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return frames;
    Ffmpeg::Packet packet(av_packet_alloc());
    Ffmpeg::Frame frame(av_frame_alloc());
    const auto collect = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            Frame seen;
            seen.seconds = static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream->time_base);
            seen.clockMs = read(frame->data[0], frame->linesize[0], frame->width, frame->height,
                static_cast<double>(frame->width) / screenWidth);
            frames.push_back(seen);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(context, packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            collect();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    collect();
    return frames;
}

std::optional<Frame> frameAt(const std::vector<Frame> &frames, double seconds)
{
    std::optional<Frame> shown;
    for (const Frame &frame : frames) {
        if (frame.seconds > seconds + 1e-6)
            break;
        shown = frame;
    }
    return shown;
}

} // namespace tandrel::test::ScreenClock
