#include "Platform/PulseMicrophoneCapture.h"

#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Platform/DeviceReadStop.h"
#include "Platform/PulseCaptureTimes.h"
#include "Platform/SoundBufferPlacement.h"
#include "Platform/WallClockTrack.h"

#include <QDateTime>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/time.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// The device names raw PCM by its codec only; the sample layout follows from it.
AVSampleFormat sampleFormat(const AVCodecParameters *parameters)
{
    if (parameters->format != AV_SAMPLE_FMT_NONE)
        return static_cast<AVSampleFormat>(parameters->format);
    switch (parameters->codec_id) {
    case AV_CODEC_ID_PCM_U8:
        return AV_SAMPLE_FMT_U8;
    case AV_CODEC_ID_PCM_S16LE:
        return AV_SAMPLE_FMT_S16;
    case AV_CODEC_ID_PCM_S32LE:
        return AV_SAMPLE_FMT_S32;
    case AV_CODEC_ID_PCM_F32LE:
        return AV_SAMPLE_FMT_FLT;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

// How the watch reads the device's samples; none for a layout it does not know.
std::optional<ReceivedSound::Format> receivedFormat(AVSampleFormat format)
{
    switch (format) {
    case AV_SAMPLE_FMT_U8:
        return ReceivedSound::Format::u8;
    case AV_SAMPLE_FMT_S16:
        return ReceivedSound::Format::s16;
    case AV_SAMPLE_FMT_S32:
        return ReceivedSound::Format::s32;
    case AV_SAMPLE_FMT_FLT:
        return ReceivedSound::Format::f32;
    default:
        return std::nullopt;
    }
}

// At most `samples` of silence into the fifo, a bounded amount at a time; the count written.
int writeSilence(AVAudioFifo *fifo, int64_t samples)
{
    std::array<float, 4096> zeros {};
    void *planes[H264MovieWriter::audioChannels];
    std::fill(std::begin(planes), std::end(planes), zeros.data());
    const int chunk = static_cast<int>(std::min<int64_t>(samples, static_cast<int64_t>(zeros.size())));
    return chunk > 0 ? std::max(0, av_audio_fifo_write(fifo, planes, chunk)) : 0;
}

// How late a packet may come by the scheduler's whims; a gap longer than this
// is time the source delivered nothing.
constexpr int64_t timingJitterUs = 100000;
// A gap this long is said in the log.
constexpr int64_t longGapUs = 1000000;

int64_t sampleRateUs(int64_t us)
{
    return av_rescale(us, H264MovieWriter::audioSampleRate, 1000000);
}

} // namespace

QByteArray PulseMicrophoneCapture::newStreamName()
{
    // Named so that the server's list of streams tells this one apart (SoundStreamWatch).
    static std::atomic<int> opened { 0 };
    return QByteArrayLiteral("Tandrel movie sound ") + QByteArray::number(qint64(::getpid())) + '.'
        + QByteArray::number(++opened);
}

PulseMicrophoneCapture::PulseMicrophoneCapture(QByteArray streamName)
    : m_streamName(std::move(streamName))
{
    Ffmpeg::initialize();
    const AVInputFormat *device = av_find_input_format("pulse");
    if (!device)
        throw TandrelError(QStringLiteral("Microphone capture through PulseAudio is not available"));
    AVDictionary *options = nullptr;
    av_dict_set(&options, "sample_rate", QByteArray::number(H264MovieWriter::audioSampleRate).constData(), 0);
    av_dict_set(&options, "channels", QByteArray::number(H264MovieWriter::audioChannels).constData(), 0);
    av_dict_set(&options, "stream_name", m_streamName.constData(), 0);
    AVFormatContext *context = nullptr;
    const int status = avformat_open_input(&context, "default", device, &options);
    av_dict_free(&options);
    if (status < 0)
        throw TandrelError(
            QStringLiteral("Could not open the microphone: %1").arg(Ffmpeg::errorText(status)));
    m_input.reset(context);

    const AVCodecParameters *parameters = context->streams[0]->codecpar;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, H264MovieWriter::audioChannels);
    AVChannelLayout inLayout;
    av_channel_layout_copy(&inLayout, &parameters->ch_layout);
    SwrContext *resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_FLTP, H264MovieWriter::audioSampleRate,
            &inLayout, sampleFormat(parameters), parameters->sample_rate, 0, nullptr)
            < 0
        || swr_init(resampler) < 0) {
        av_channel_layout_uninit(&inLayout);
        swr_free(&resampler);
        throw TandrelError(QStringLiteral("Could not convert the microphone's audio format"));
    }
    av_channel_layout_uninit(&inLayout);
    m_resampler.reset(resampler);
}

int64_t PulseMicrophoneCapture::run(H264MovieWriter &writer, ReceivedSound &received, const std::atomic<bool> &stopRequested,
    const std::atomic<int64_t> &originUs, const std::atomic<int64_t> &endUs, const std::atomic<int64_t> &stopUs,
    const std::function<void(const QString &why, int64_t atUs)> &failed)
{
    const AVCodecParameters *parameters = m_input->streams[0]->codecpar;
    const int bytesPerFrame
        = av_get_bytes_per_sample(sampleFormat(parameters)) * parameters->ch_layout.nb_channels;
    const int frameSize = writer.audioFrameSize();
    if (bytesPerFrame <= 0 || frameSize <= 0)
        return 0;
    const std::optional<ReceivedSound::Format> format = receivedFormat(sampleFormat(parameters));
    std::unique_ptr<AVAudioFifo, decltype(&av_audio_fifo_free)> fifo(
        av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, H264MovieWriter::audioChannels, frameSize * 4),
        &av_audio_fifo_free);
    Ffmpeg::Packet packet(av_packet_alloc());
    Ffmpeg::Frame converted(av_frame_alloc());
    // The track counts from the movie's time zero; a fragmented movie has no
    // edit list, so silence stands for every moment no sound came, the
    // moments before the first sound included.
    WallClockTrack track(H264MovieWriter::audioSampleRate, timingJitterUs);
    int64_t nextSample = -1;
    PulseCaptureTimes serverTimes(parameters->sample_rate);
    bool byArrivalTold = false;
    const SoundBufferPlacement placement(timingJitterUs);

    auto emitFrames = [&](bool final) {
        while (av_audio_fifo_size(fifo.get()) >= frameSize || (final && av_audio_fifo_size(fifo.get()) > 0)) {
            Ffmpeg::Frame frame(av_frame_alloc());
            frame->nb_samples = std::min(frameSize, av_audio_fifo_size(fifo.get()));
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = H264MovieWriter::audioSampleRate;
            av_channel_layout_default(&frame->ch_layout, H264MovieWriter::audioChannels);
            if (av_frame_get_buffer(frame.get(), 0) < 0)
                return;
            av_audio_fifo_read(fifo.get(), reinterpret_cast<void **>(frame->data), frame->nb_samples);
            frame->pts = nextSample;
            nextSample += frame->nb_samples;
            writer.writeAudio(frame.get());
        }
    };
    auto fillSilence = [&](int64_t samples) {
        if (samples > sampleRateUs(longGapUs))
            TandrelLog::line(QStringLiteral("the screen movie's sound: nothing came for %1 s from %2; silence keeps "
                                            "its place in the track")
                                 .arg(double(track.durationUs(samples)) / 1e6, 0, 'f', 1)
                                 .arg(QDateTime::fromMSecsSinceEpoch(track.endUs() / 1000).toString(
                                     QStringLiteral("HH:mm:ss"))));
        while (samples > 0) {
            const int written = writeSilence(fifo.get(), samples);
            if (written <= 0)
                break;
            samples -= written;
            track.wrote(written);
            emitFrames(false);
        }
    };
    // What the stream received, told with the moments its samples stand for.
    auto heard = [&](int64_t fromUs, int64_t untilUs, int skippedSamples = 0) {
        const ptrdiff_t skippedBytes = ptrdiff_t(skippedSamples) * bytesPerFrame;
        if (skippedBytes >= packet->size)
            return;
        if (format)
            received.heard(packet->data + skippedBytes, size_t(packet->size - skippedBytes), *format, fromUs, untilUs);
        else
            received.heardUnread(fromUs, untilUs);
    };
    auto openTrack = [&](int64_t origin) {
        if (nextSample >= 0)
            return;
        nextSample = 0;
        track.openAt(origin);
    };

    stopReadingWhen(m_input.get(), stopRequested);
    while (!stopRequested.load()) {
        const int64_t askedUs = av_gettime();
        const int status = av_read_frame(m_input.get(), packet.get());
        const int64_t arrivedUs = av_gettime();
        if (status == AVERROR(EAGAIN))
            continue;
        if (status < 0) {
            const int64_t at = av_gettime();
            TandrelLog::line(QStringLiteral("microphone capture ended: %1").arg(Ffmpeg::errorText(status)));
            if (!stopRequested.load())
                failed(QStringLiteral("the microphone could not be read: %1").arg(Ffmpeg::errorText(status)), at);
            break;
        }
        const int packetSamples = packet->size / bytesPerFrame;
        const std::optional<int64_t> serverUs = serverTimes.captured(
            packet->pts == AV_NOPTS_VALUE ? std::nullopt : std::optional<int64_t>(packet->pts), packetSamples, arrivedUs);
        const int64_t capturedUs
            = serverUs ? *serverUs : arrivedUs - av_rescale(packetSamples, 1000000, parameters->sample_rate);
        // Sound heard after the capture's stop is not the capture's.
        const int64_t end = endUs.load();
        if (end != 0 && capturedUs >= end) {
            av_packet_unref(packet.get());
            break;
        }
        const int64_t origin = originUs.load();
        if (origin == 0 || capturedUs < origin) {
            // Not the track's, but what the stream received then.
            heard(capturedUs, capturedUs + av_rescale(packetSamples, 1000000, parameters->sample_rate));
            av_packet_unref(packet.get());
            continue;
        }
        int inSamples = packetSamples;
        const int64_t lengthUs = av_rescale(inSamples, 1000000, parameters->sample_rate);
        // The first sound where the server says it was captured; the rest by
        // the stream's sample count, resynced to the wall clock.
        if (!serverUs && !std::exchange(byArrivalTold, true))
            TandrelLog::line(QStringLiteral("the screen movie's sound: the sound server gave no capture time for "
                                            "a buffer; such buffers are placed by their sample count"));
        const SoundBufferPlacement::Placed placed = nextSample < 0
            ? SoundBufferPlacement::Placed { capturedUs, 0 }
            : placement.place({ askedUs, arrivedUs, lengthUs, serverUs }, track.endUs());
        openTrack(origin);
        // Going on from the track's end adds no silence and moves nothing.
        if (placed.startUs > track.endUs())
            fillSilence(track.silenceBefore(placed.startUs, arrivedUs));
        // The head whose place the track already holds is dropped.
        const int skipped = static_cast<int>(
            std::min<int64_t>(inSamples, av_rescale(placed.droppedUs, parameters->sample_rate, 1000000)));
        inSamples -= skipped;
        // The end is where the track stands, as every sample is.
        const int64_t placedUs = track.endUs();
        const bool reachesEnd = end != 0 && placedUs + lengthUs - placed.droppedUs > end;
        if (reachesEnd)
            inSamples = static_cast<int>(std::max<int64_t>(0, av_rescale(end - placedUs, parameters->sample_rate, 1000000)));
        const uint8_t *in[] = { packet->data + ptrdiff_t(skipped) * bytesPerFrame };
        int written = 0;
        const int room = swr_get_out_samples(m_resampler.get(), inSamples);
        av_frame_unref(converted.get());
        converted->nb_samples = room;
        converted->format = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&converted->ch_layout, H264MovieWriter::audioChannels);
        if (inSamples > 0 && room > 0 && av_frame_get_buffer(converted.get(), 0) >= 0) {
            const int made = swr_convert(m_resampler.get(), converted->data, room, in, inSamples);
            if (made > 0)
                written = std::max(0, av_audio_fifo_write(fifo.get(), reinterpret_cast<void **>(converted->data), made));
            track.wrote(written);
        }
        // Judged where the track holds it: a buffer held back by the server
        // and delivered late is heard at its place, never at its arrival.
        heard(track.endUs() - track.durationUs(written), track.endUs(), skipped);
        av_packet_unref(packet.get());
        emitFrames(false);
        if (reachesEnd)
            break;
    }
    readUntilEnd(m_input.get());
    // Up to the capture's stop, even when the source sent nothing at the end
    // (or at all), and when the sound ended before it (a server gone, a
    // source moved): the track and the pictures end together; the record
    // tells where the sound was cut.
    stopRequested.wait(false);
    const int64_t stop = stopUs.load();
    const int64_t end = stop != 0 ? stop : endUs.load();
    int64_t silentFromUs = 0;
    if (end != 0 && originUs.load() != 0) {
        openTrack(originUs.load());
        const int64_t lastSoundUs = track.endUs();
        const int64_t padding = track.silenceUntil(end, av_gettime());
        if (padding > 0)
            silentFromUs = lastSoundUs;
        fillSilence(padding);
    }
    if (nextSample >= 0)
        emitFrames(true);
    return silentFromUs;
}
