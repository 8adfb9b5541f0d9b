#include "Platform/CafFileWriter.h"

#include "Core/LibraryPrivacy.h"
#include "Core/TandrelError.h"
#include "Platform/CafDataSize.h"
#include "Platform/FfmpegErrorText.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace {

AVCodecID pcmCodec(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::Int16:
        return AV_CODEC_ID_PCM_S16LE;
    case QAudioFormat::Int32:
        return AV_CODEC_ID_PCM_S32LE;
    case QAudioFormat::Float:
        return AV_CODEC_ID_PCM_F32LE;
    default:
        return AV_CODEC_ID_NONE;
    }
}

} // namespace

bool CafFileWriter::supports(QAudioFormat::SampleFormat format)
{
    return pcmCodec(format) != AV_CODEC_ID_NONE;
}

CafFileWriter::~CafFileWriter()
{
    close();
}

void CafFileWriter::open(const QString &path, const QAudioFormat &format)
{
    close();
    m_error.clear();
    m_framesWritten = 0;
    m_partialFrame.clear();
    m_failed = false;
    m_path = path;

    const AVCodecID codec = pcmCodec(format.sampleFormat());
    if (codec == AV_CODEC_ID_NONE || format.sampleRate() <= 0 || format.channelCount() <= 0)
        throw FileError(path, QStringLiteral("unsupported audio format"));

    const QByteArray nativePath = QFile::encodeName(path);
    int status = avformat_alloc_output_context2(&m_context, nullptr, "caf", nativePath.constData());
    if (status < 0 || !m_context)
        throw FileError(path, ffmpegErrorText(status));

    AVStream *stream = avformat_new_stream(m_context, nullptr);
    if (!stream) {
        release();
        throw FileError(path, QStringLiteral("could not add the audio stream"));
    }
    AVCodecParameters *parameters = stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = codec;
    parameters->sample_rate = format.sampleRate();
    av_channel_layout_default(&parameters->ch_layout, format.channelCount());
    parameters->bits_per_coded_sample = format.bytesPerSample() * 8;
    parameters->block_align = format.bytesPerFrame();
    stream->time_base = AVRational { 1, format.sampleRate() };

    try {
        LibraryPrivacy::prepareFile(path);
    } catch (const TandrelError &) {
        release();
        throw;
    }
    status = avio_open(&m_context->pb, nativePath.constData(), AVIO_FLAG_WRITE);
    if (status < 0) {
        release();
        throw FileError(path, ffmpegErrorText(status));
    }
    status = avformat_write_header(m_context, nullptr);
    if (status < 0) {
        release();
        throw FileError(path, ffmpegErrorText(status));
    }
    avio_flush(m_context->pb);
    if (m_context->pb->error < 0) {
        status = m_context->pb->error;
        release();
        throw FileError(path, ffmpegErrorText(status));
    }
    m_dataStart = avio_tell(m_context->pb);
    m_packet = av_packet_alloc();
    m_bytesPerFrame = format.bytesPerFrame();
}

bool CafFileWriter::write(const char *data, qint64 bytes)
{
    if (!m_context) {
        m_error = QStringLiteral("the audio file is not open");
        return false;
    }
    // Bytes after a failed write would no longer start on a frame.
    if (m_failed)
        return false;
    if (!m_partialFrame.isEmpty()) {
        const qint64 missing = m_bytesPerFrame - m_partialFrame.size();
        const qint64 taken = std::min(missing, bytes);
        m_partialFrame.append(data, taken);
        data += taken;
        bytes -= taken;
        if (m_partialFrame.size() < m_bytesPerFrame)
            return true;
        const QByteArray frame = std::exchange(m_partialFrame, {});
        if (!writeFrames(frame.constData(), 1))
            return false;
    }
    const qint64 frames = bytes / m_bytesPerFrame;
    const qint64 rest = bytes - frames * m_bytesPerFrame;
    if (rest > 0)
        m_partialFrame = QByteArray(data + frames * m_bytesPerFrame, rest);
    return frames == 0 || writeFrames(data, frames);
}

bool CafFileWriter::writeFrames(const char *data, qint64 frames)
{
    AVStream *stream = m_context->streams[0];
    // The packet borrows the caller's buffer; the muxer copies PCM straight out.
    m_packet->data = reinterpret_cast<uint8_t *>(const_cast<char *>(data));
    m_packet->size = int(frames * m_bytesPerFrame);
    m_packet->stream_index = 0;
    m_packet->pts = m_packet->dts
        = av_rescale_q(m_framesWritten, AVRational { 1, stream->codecpar->sample_rate }, stream->time_base);
    m_packet->duration
        = av_rescale_q(frames, AVRational { 1, stream->codecpar->sample_rate }, stream->time_base);
    int status = av_write_frame(m_context, m_packet);
    m_packet->data = nullptr;
    m_packet->size = 0;
    // On to the file now: a write that fails is known at once, not when the
    // buffer fills or the file closes.
    if (status >= 0) {
        avio_flush(m_context->pb);
        status = m_context->pb->error;
    }
    if (status < 0) {
        m_error = ffmpegErrorText(status);
        m_failed = true;
        return false;
    }
    m_framesWritten += frames;
    return true;
}

void CafFileWriter::close()
{
    if (!m_context)
        return;
    if (!m_failed) {
        const int status = av_write_trailer(m_context);
        if (status < 0 || m_context->pb->error < 0) {
            m_error = ffmpegErrorText(status < 0 ? status : m_context->pb->error);
            m_failed = true;
        }
    }
    const bool repair = m_failed;
    release();
    if (repair)
        cutToWholeFrames();
}

void CafFileWriter::cutToWholeFrames()
{
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    const qint64 frames = CafDataSize::cutToWholeFrames(fd, m_dataStart, m_bytesPerFrame);
    if (frames >= 0)
        m_framesWritten = frames;
    ::close(fd);
}

void CafFileWriter::release()
{
    if (m_context) {
        if (m_context->pb)
            avio_closep(&m_context->pb);
        avformat_free_context(m_context);
        m_context = nullptr;
    }
    av_packet_free(&m_packet);
    m_partialFrame.clear();
}
