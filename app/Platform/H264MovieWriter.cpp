#include "Platform/H264MovieWriter.h"

#include "Core/LibraryPrivacy.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Platform/ScreenRecorderErrors.h"
#include "Platform/WholeMovieFragments.h"

#include <QFile>

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace {

[[noreturn]] void raise(const QString &what, int code)
{
    throw TandrelError(QStringLiteral("%1: %2").arg(what, Ffmpeg::errorText(code)));
}

} // namespace

H264MovieWriter::H264MovieWriter(
    const QString &path, RecordingSize size, VideoSource source, AudioTrack audio)
    : m_path(path)
    , m_sourceHeight(source.height)
{
    const QByteArray nativePath = QFile::encodeName(path);
    Ffmpeg::initialize();
    int status = avformat_alloc_output_context2(&m_output, nullptr, "mov", nativePath.constData());
    if (status < 0 || !m_output)
        raise(QStringLiteral("Could not set up the movie"), status < 0 ? status : AVERROR(ENOMEM));

    try {
        const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
        if (!h264)
            throw ScreenRecorderErrors::videoStreamRefused();
        m_video.reset(avcodec_alloc_context3(h264));
        m_video->width = size.width;
        m_video->height = size.height;
        m_video->pix_fmt = AV_PIX_FMT_YUV420P;
        m_video->time_base = { 1, framesPerSecond };
        m_video->framerate = { framesPerSecond, 1 };
        m_video->gop_size = keyframeInterval;
        // A fragmented movie has no edit list to hide B-frames' reorder delay;
        // without them the first picture shows at zero, where stills are looked for.
        m_video->max_b_frames = 0;
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(m_video->priv_data, "preset", x264Preset, 0);
        // Frames held in the encoder's lookahead and frame threads would be lost
        // with the process: by default over a second's worth, more with more
        // cores. A short lookahead and a few threads hold about half a second
        // and cost no more processor time than the defaults.
        m_video->thread_count = x264FrameThreads;
        av_opt_set_int(m_video->priv_data, "rc-lookahead", x264Lookahead, 0);
        m_videoStream = avformat_new_stream(m_output, nullptr);
        if (!m_videoStream || avcodec_open2(m_video.get(), h264, nullptr) < 0)
            throw ScreenRecorderErrors::videoStreamRefused();
        m_videoStream->time_base = m_video->time_base;
        avcodec_parameters_from_context(m_videoStream->codecpar, m_video.get());

        if (audio == AudioTrack::aac) {
            const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
            if (!aac)
                throw TandrelError(QStringLiteral("The AAC encoder is not available"));
            m_audio.reset(avcodec_alloc_context3(aac));
            m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
            m_audio->sample_rate = audioSampleRate;
            av_channel_layout_default(&m_audio->ch_layout, audioChannels);
            m_audio->bit_rate = 128000;
            m_audio->time_base = { 1, audioSampleRate };
            if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
                m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if ((status = avcodec_open2(m_audio.get(), aac, nullptr)) < 0)
                raise(QStringLiteral("Could not start the AAC encoder"), status);
            m_audioStream = avformat_new_stream(m_output, nullptr);
            if (!m_audioStream)
                raise(QStringLiteral("Could not add the audio track"), AVERROR(ENOMEM));
            m_audioStream->time_base = m_audio->time_base;
            avcodec_parameters_from_context(m_audioStream->codecpar, m_audio.get());
        }

        m_scaler.reset(sws_getContext(source.width, source.height, source.format, size.width, size.height,
            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!m_scaler)
            throw TandrelError(QStringLiteral("Could not convert the screen's pixel format"));
        m_picture.reset(av_frame_alloc());
        m_picture->format = AV_PIX_FMT_YUV420P;
        m_picture->width = size.width;
        m_picture->height = size.height;
        if ((status = av_frame_get_buffer(m_picture.get(), 0)) < 0)
            raise(QStringLiteral("Could not allocate a video frame"), status);
        m_videoPacket.reset(av_packet_alloc());
        m_audioPacket.reset(av_packet_alloc());

        LibraryPrivacy::prepareFile(m_path);
        if ((status = avio_open(&m_output->pb, nativePath.constData(), AVIO_FLAG_WRITE)) < 0)
            raise(QStringLiteral("Could not create the movie file"), status);
        // A fragmented movie carries its index in every fragment (one per keyframe,
        // and at least one a second), so a process killed mid-recording leaves a
        // file that plays up to its last fragment; each fragment goes to the file at once.
        AVDictionary *options = nullptr;
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        av_dict_set_int(&options, "frag_duration", fragmentMicroseconds, 0);
        av_dict_set(&options, "flush_packets", "1", 0);
        status = avformat_write_header(m_output, &options);
        av_dict_free(&options);
        if (status < 0)
            raise(QStringLiteral("Could not write the movie header"), status);
    } catch (...) {
        close();
        QFile::remove(m_path);
        throw;
    }
}

H264MovieWriter::~H264MovieWriter()
{
    if (!m_finished)
        finish();
}

int H264MovieWriter::audioFrameSize() const
{
    return m_audio ? m_audio->frame_size : 0;
}

void H264MovieWriter::noteError(const QString &what, int code)
{
    std::lock_guard lock(m_muxerLock);
    if (m_firstError.isEmpty())
        m_firstError = QStringLiteral("%1: %2").arg(what, Ffmpeg::errorText(code));
}

void H264MovieWriter::writeVideo(const uint8_t *const planes[4], const int strides[4], int64_t slot)
{
    if (av_frame_make_writable(m_picture.get()) < 0)
        return noteError(QStringLiteral("Could not reuse the video frame"), AVERROR(ENOMEM));
    sws_scale(m_scaler.get(), planes, strides, 0, m_sourceHeight, m_picture->data, m_picture->linesize);
    // A fragmented movie has no edit list: whatever comes first plays at zero. The
    // first picture fills the slots before it, so that each later slot stays at its time.
    if (m_videoFrames == 0 && slot > 0)
        encodePicture(0);
    encodePicture(slot);
}

void H264MovieWriter::repeatVideo(int64_t slot)
{
    if (m_videoFrames > 0 && !m_finished)
        encodePicture(slot);
}

void H264MovieWriter::encodePicture(int64_t slot)
{
    m_picture->pts = slot;
    const int status = avcodec_send_frame(m_video.get(), m_picture.get());
    if (status < 0)
        return noteError(QStringLiteral("Could not encode a video frame"), status);
    ++m_videoFrames;
    drain(m_video.get(), m_videoStream);
}

void H264MovieWriter::writeAudio(AVFrame *frame)
{
    const std::lock_guard gate(m_audioGate);
    if (!m_audio || m_audioClosed)
        return;
    encodeAudio(frame);
}

void H264MovieWriter::encodeAudio(AVFrame *frame)
{
    const int status = avcodec_send_frame(m_audio.get(), frame);
    if (status < 0)
        return noteError(QStringLiteral("Could not encode the microphone audio"), status);
    m_audioNextPts = frame->pts + frame->nb_samples;
    drain(m_audio.get(), m_audioStream);
}

int64_t H264MovieWriter::cutAudio(int64_t untilSample)
{
    const std::lock_guard gate(m_audioGate);
    if (!m_audio || m_audioClosed)
        return 0;
    m_audioClosed = true;
    const int64_t from = m_audioNextPts;
    while (m_audioNextPts < untilSample) {
        Ffmpeg::Frame frame(av_frame_alloc());
        frame->nb_samples = int(std::min<int64_t>(m_audio->frame_size, untilSample - m_audioNextPts));
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = audioSampleRate;
        av_channel_layout_default(&frame->ch_layout, audioChannels);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            break;
        av_samples_set_silence(frame->data, 0, frame->nb_samples, audioChannels, AV_SAMPLE_FMT_FLTP);
        frame->pts = m_audioNextPts;
        const int64_t before = m_audioNextPts;
        encodeAudio(frame.get());
        if (m_audioNextPts == before)
            break;
    }
    return m_audioNextPts - from;
}

void H264MovieWriter::drain(AVCodecContext *encoder, AVStream *stream)
{
    AVPacket *packet = encoder == m_video.get() ? m_videoPacket.get() : m_audioPacket.get();
    for (;;) {
        const int status = avcodec_receive_packet(encoder, packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return;
        if (status < 0)
            return noteError(QStringLiteral("Could not encode the recording"), status);
        // Without a duration the last frame would not count towards the movie's length.
        if (packet->duration == 0 && encoder == m_video.get())
            packet->duration = 1;
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        std::lock_guard lock(m_muxerLock);
        const int written = av_interleaved_write_frame(m_output, packet);
        if (written < 0)
            m_writeFailed = true;
        if (written < 0 && m_firstError.isEmpty())
            m_firstError = QStringLiteral("Could not write the movie: %1").arg(Ffmpeg::errorText(written));
    }
}

QString H264MovieWriter::finish()
{
    if (m_finished)
        return m_firstError;
    m_finished = true;
    if (m_videoFrames == 0) {
        close();
        QFile::remove(m_path);
        return m_firstError;
    }
    avcodec_send_frame(m_video.get(), nullptr);
    drain(m_video.get(), m_videoStream);
    if (m_audio) {
        const std::lock_guard gate(m_audioGate);
        m_audioClosed = true;
        avcodec_send_frame(m_audio.get(), nullptr);
        drain(m_audio.get(), m_audioStream);
    }
    // The trailer flushes the last fragment and writes the random-access index;
    // its failure (or the close's, where buffered data hits the disk) is a failed recording.
    int status = av_write_trailer(m_output);
    if (status < 0)
        noteError(QStringLiteral("Could not finish the movie"), status);
    const bool trailerFailed = status < 0;
    status = avio_closep(&m_output->pb);
    if (status < 0)
        noteError(QStringLiteral("Could not close the movie"), status);
    close();
    // A write that failed (the disk full) left part of a fragment at the end,
    // which players read as a broken packet: back to the last whole one, as a
    // crash would have left it.
    if (m_writeFailed || trailerFailed || status < 0) {
        const auto reading = WholeMovieFragments::read(m_path);
        if (reading && reading->fragments == 0) {
            // Not one picture reached the disk whole: as a movie without frames, it goes.
            QFile::remove(m_path);
            TandrelLog::line(QStringLiteral("the movie held no whole fragment and was removed"));
        } else if (WholeMovieFragments::trim(m_path)) {
            TandrelLog::line(QStringLiteral("the movie was cut back to its last whole fragment"));
        } else {
            TandrelLog::line(QStringLiteral("the movie could not be cut back to its last whole fragment"));
        }
    }
    // The encoders' and scaler's buffers are large (x264's lookahead above all):
    // they go now, not when the owner lets the writer go.
    m_video.reset();
    m_audio.reset();
    m_scaler.reset();
    m_picture.reset();
    m_videoPacket.reset();
    m_audioPacket.reset();
    return m_firstError;
}

void H264MovieWriter::close()
{
    if (!m_output)
        return;
    if (m_output->pb)
        avio_closep(&m_output->pb);
    avformat_free_context(m_output);
    m_output = nullptr;
}
