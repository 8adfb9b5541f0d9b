#include "Platform/WalkthroughFrameExtractor.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Core/TandrelLog.h"
#include "Platform/Ffmpeg.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace WalkthroughFrameExtractor {
namespace {

struct MovieDecoder
{
    Ffmpeg::Input input;
    Ffmpeg::CodecContext decoder;
    int streamIndex = -1;
};

// Opens the movie and its video decoder; returns the error text on failure.
QString open(const QString &moviePath, MovieDecoder &movie)
{
    Ffmpeg::initialize();
    AVFormatContext *context = nullptr;
    int status = Ffmpeg::openInput(&context, moviePath);
    if (status < 0)
        return Ffmpeg::errorText(status);
    movie.input.reset(context);
    if ((status = avformat_find_stream_info(context, nullptr)) < 0)
        return Ffmpeg::errorText(status);
    const AVCodec *codec = nullptr;
    movie.streamIndex = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (movie.streamIndex < 0)
        return Ffmpeg::errorText(movie.streamIndex);
    movie.decoder.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(movie.decoder.get(), context->streams[movie.streamIndex]->codecpar);
    movie.decoder->thread_count = 0;
    if ((status = avcodec_open2(movie.decoder.get(), codec, nullptr)) < 0)
        return Ffmpeg::errorText(status);
    return {};
}

double durationSeconds(const MovieDecoder &movie)
{
    const AVStream *stream = movie.input->streams[movie.streamIndex];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (movie.input->duration != AV_NOPTS_VALUE)
        return static_cast<double>(movie.input->duration) / AV_TIME_BASE;
    return 0;
}

// Seeks to the key frame before the moment and decodes up to it; the frame
// shown at that moment, or the last one when the moment lies past the end.
Ffmpeg::Frame frameAt(MovieDecoder &movie, double seconds, QString &error)
{
    const AVStream *stream = movie.input->streams[movie.streamIndex];
    const int64_t target = std::llround(seconds / av_q2d(stream->time_base));
    int status = av_seek_frame(movie.input.get(), movie.streamIndex, target, AVSEEK_FLAG_BACKWARD);
    if (status < 0) {
        error = Ffmpeg::errorText(status);
        return nullptr;
    }
    avcodec_flush_buffers(movie.decoder.get());
    Ffmpeg::Packet packet(av_packet_alloc());
    Ffmpeg::Frame frame(av_frame_alloc());
    Ffmpeg::Frame shown;
    bool draining = false;
    for (;;) {
        status = avcodec_receive_frame(movie.decoder.get(), frame.get());
        if (status == 0) {
            const int64_t pts = frame->best_effort_timestamp;
            if (shown && pts != AV_NOPTS_VALUE && pts > target)
                return shown;
            shown.reset(av_frame_clone(frame.get()));
            av_frame_unref(frame.get());
            if (pts == target)
                return shown;
            continue;
        }
        if (status == AVERROR_EOF)
            break;
        if (status != AVERROR(EAGAIN)) {
            error = Ffmpeg::errorText(status);
            return nullptr;
        }
        if (draining)
            break;
        status = av_read_frame(movie.input.get(), packet.get());
        if (status < 0) {
            draining = true;
            avcodec_send_packet(movie.decoder.get(), nullptr);
            continue;
        }
        if (packet->stream_index == movie.streamIndex)
            status = avcodec_send_packet(movie.decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (status < 0 && status != AVERROR(EAGAIN)) {
            error = Ffmpeg::errorText(status);
            return nullptr;
        }
    }
    if (!shown)
        error = QStringLiteral("no frame at this time");
    return shown;
}

QImage toImage(const AVFrame *frame)
{
    const double scale
        = std::min(1.0, static_cast<double>(maximumSidePixels) / std::max(frame->width, frame->height));
    const int width = std::max(1, static_cast<int>(std::lround(frame->width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(frame->height * scale)));
    Ffmpeg::Scaler scaler(
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width, height,
            AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    // swscale's vector code writes past the last row's end, so it draws into a
    // padded frame and the image is a copy of that.
    Ffmpeg::Frame bgra(av_frame_alloc());
    bgra->format = AV_PIX_FMT_BGRA;
    bgra->width = width;
    bgra->height = height;
    if (av_frame_get_buffer(bgra.get(), 0) < 0)
        return {};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, bgra->data, bgra->linesize);
    return QImage(bgra->data[0], width, height, bgra->linesize[0], QImage::Format_ARGB32).copy();
}

void removeEarlierStills(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
            QFile::remove(dir.filePath(name));
    }
}

} // namespace

QList<double> screenshotTimes(double d)
{
    if (d <= 5.0)
        return { std::max(d * 0.5, 0.25) };
    const int n = std::clamp(static_cast<int>(d / 15.0) + 1, 3, maximumStills);
    QList<double> times;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / (n - 1) * d;
        times.append(std::min(std::max(t, 0.25), d - 0.25));
    }
    return times;
}

void extractScreenshots(const QString &moviePath)
{
    const QFileInfo movieInfo(moviePath);
    if (!movieInfo.exists())
        return;
    const QString folder = movieInfo.dir().filePath(QStringLiteral("screenshots"));
    try {
        RecordFile::makeFolder(folder);
    } catch (const TandrelError &error) {
        TandrelLog::line(QStringLiteral("screenshot folder setup failed: ") + error.description());
        return;
    }
    removeEarlierStills(folder);

    MovieDecoder movie;
    const QString openError = open(moviePath, movie);
    if (!openError.isEmpty()) {
        TandrelLog::line(QStringLiteral("could not read video duration for screenshots: %1").arg(openError));
        return;
    }
    const double duration = durationSeconds(movie);
    if (!std::isfinite(duration) || duration <= 0)
        return;

    const QList<double> times = screenshotTimes(duration);
    for (int i = 0; i < times.size(); ++i) {
        QString error;
        Ffmpeg::Frame frame = frameAt(movie, times[i], error);
        const QImage image = frame ? toImage(frame.get()) : QImage();
        if (image.isNull()) {
            TandrelLog::line(
                QStringLiteral("screenshot extraction failed at %1s: %2")
                    .arg(TandrelJson::doubleText(times[i]),
                        error.isEmpty() ? QStringLiteral("could not convert the frame") : error));
            continue;
        }
        const QString name = QString::asprintf("frame-%03d.jpg", i + 1);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", jpegQuality))
            continue;
        try {
            RecordFile::writeAtomically(QDir(folder).filePath(name), jpeg);
        } catch (const TandrelError &error) {
            TandrelLog::line(QStringLiteral("screenshot could not be saved: ") + error.description());
        }
    }
}

} // namespace WalkthroughFrameExtractor
