#include "Platform/SpeechAudioReader.h"

#include "Core/TandrelError.h"
#include "Platform/Ffmpeg.h"
#include "Platform/FfmpegErrorText.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

struct SpeechAudioReader::Impl
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *resampler = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int streamIndex = -1;
    int sourceRate = 0;
    qint64 sourceFrames = 0;
    qint64 declaredFrames = 0;
    std::vector<int16_t> buffer;

    ~Impl()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Resamples one decoded frame (or flushes the resampler with none).
    void convert(const AVFrame *source, const Sink &sink)
    {
        const int inputFrames = source ? source->nb_samples : 0;
        const int capacity = swr_get_out_samples(resampler, inputFrames);
        if (capacity <= 0)
            return;
        buffer.resize(std::size_t(capacity));
        uint8_t *output = reinterpret_cast<uint8_t *>(buffer.data());
        const int produced = swr_convert(resampler, &output, capacity,
            source ? const_cast<const uint8_t **>(source->extended_data) : nullptr, inputFrames);
        if (produced < 0)
            throw TandrelError(ffmpegErrorText(produced));
        if (produced > 0)
            sink(buffer.data(), std::size_t(produced));
    }

    void drainDecoder(const Sink &sink)
    {
        for (;;) {
            const int status = avcodec_receive_frame(codec, frame);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return;
            if (status < 0)
                throw TandrelError(ffmpegErrorText(status));
            sourceFrames += frame->nb_samples;
            convert(frame, sink);
            av_frame_unref(frame);
        }
    }
};

SpeechAudioReader::SpeechAudioReader(const QString &path)
    : m_impl(std::make_unique<Impl>())
{
    auto fail = [](const QString &reason) { throw TandrelError(reason); };
    int status = Ffmpeg::openInput(&m_impl->format, path);
    if (status < 0)
        fail(ffmpegErrorText(status));
    status = avformat_find_stream_info(m_impl->format, nullptr);
    if (status < 0)
        fail(ffmpegErrorText(status));
    const AVCodec *decoder = nullptr;
    status = av_find_best_stream(m_impl->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (status < 0 || !decoder)
        fail(QStringLiteral("the file holds no audio stream"));
    m_impl->streamIndex = status;
    AVStream *stream = m_impl->format->streams[status];

    m_impl->codec = avcodec_alloc_context3(decoder);
    if (!m_impl->codec)
        fail(ffmpegErrorText(AVERROR(ENOMEM)));
    status = avcodec_parameters_to_context(m_impl->codec, stream->codecpar);
    if (status >= 0)
        status = avcodec_open2(m_impl->codec, decoder, nullptr);
    if (status < 0)
        fail(ffmpegErrorText(status));
    if (m_impl->codec->sample_rate <= 0 || m_impl->codec->ch_layout.nb_channels <= 0)
        fail(QStringLiteral("the audio stream has no sample rate or channels"));
    m_impl->sourceRate = m_impl->codec->sample_rate;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        m_impl->declaredFrames
            = av_rescale_q(stream->duration, stream->time_base, AVRational { 1, m_impl->sourceRate });
    // A PCM stream's frame count comes from its header; the duration may be
    // estimated from the file's size, which hides a file cut short.
    if (stream->nb_frames > 0 && av_get_bits_per_sample(stream->codecpar->codec_id) > 0)
        m_impl->declaredFrames = std::max(m_impl->declaredFrames, qint64(stream->nb_frames));

    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    status = swr_alloc_set_opts2(&m_impl->resampler, &mono, AV_SAMPLE_FMT_S16, kSampleRate,
        &m_impl->codec->ch_layout, m_impl->codec->sample_fmt, m_impl->sourceRate, 0, nullptr);
    if (status >= 0)
        status = swr_init(m_impl->resampler);
    if (status < 0)
        fail(ffmpegErrorText(status));
    m_impl->packet = av_packet_alloc();
    m_impl->frame = av_frame_alloc();
    if (!m_impl->packet || !m_impl->frame)
        fail(ffmpegErrorText(AVERROR(ENOMEM)));
}

SpeechAudioReader::~SpeechAudioReader() = default;

void SpeechAudioReader::readAll(const Sink &sink)
{
    Impl &d = *m_impl;
    for (;;) {
        const int status = av_read_frame(d.format, d.packet);
        if (status == AVERROR_EOF)
            break;
        if (status < 0)
            throw TandrelError(ffmpegErrorText(status));
        if (d.packet->stream_index == d.streamIndex) {
            const int sent = avcodec_send_packet(d.codec, d.packet);
            av_packet_unref(d.packet);
            if (sent < 0)
                throw TandrelError(ffmpegErrorText(sent));
            d.drainDecoder(sink);
        } else {
            av_packet_unref(d.packet);
        }
    }
    avcodec_send_packet(d.codec, nullptr);
    d.drainDecoder(sink);
    d.convert(nullptr, sink);
}

double SpeechAudioReader::durationSeconds() const
{
    // A file cut short still declares its full length: that is what the
    // decoder's progress is measured against.
    const qint64 frames = std::max(m_impl->sourceFrames, m_impl->declaredFrames);
    return double(frames) / double(m_impl->sourceRate);
}
