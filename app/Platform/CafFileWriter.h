#pragma once

#include "Platform/AudioFileWriter.h"

#include <QByteArray>

struct AVFormatContext;
struct AVPacket;

// Writes raw PCM, exactly as the microphone delivers it, into a Core Audio
// Format file through libavformat's "caf" muxer. The header goes out on open,
// so a file whose recording ends abruptly still holds readable audio. Every
// write reaches the file before the next; once one fails (a full disk) nothing
// more is written, and the file is cut back to its last whole sample frame with
// a data size that says so.
class CafFileWriter final : public AudioFileWriter
{
public:
    CafFileWriter() = default;
    ~CafFileWriter() override;
    CafFileWriter(const CafFileWriter &) = delete;
    CafFileWriter &operator=(const CafFileWriter &) = delete;

    // 16- and 32-bit integer and float samples; FFmpeg's muxer has no 8-bit PCM.
    static bool supports(QAudioFormat::SampleFormat format);
    bool accepts(QAudioFormat::SampleFormat format) const override { return supports(format); }

    // Creates (or truncates) the file and writes the header. Raises FileError.
    void open(const QString &path, const QAudioFormat &format) override;
    // Appends interleaved samples; a trailing partial frame is kept for the next
    // call. False with errorString() set when the muxer refused the data or the
    // file could not take it; every later write is refused too.
    bool write(const char *data, qint64 bytes) override;
    // Writes the trailer (the final data size) and closes the file; after a
    // failed write, cuts the file to whole frames and writes their size instead.
    void close() override;

    bool isOpen() const { return m_context != nullptr; }
    qint64 framesWritten() const { return m_framesWritten; }
    const QString &errorString() const override { return m_error; }

private:
    bool writeFrames(const char *data, qint64 frames);
    void release();
    // The file as it is on disk: ends on a whole frame, its data chunk's size
    // matching. Only after the muxer let go of it.
    void cutToWholeFrames();

    AVFormatContext *m_context = nullptr;
    AVPacket *m_packet = nullptr;
    int m_bytesPerFrame = 0;
    qint64 m_framesWritten = 0;
    // Where the samples begin: the data chunk's size field is 12 bytes before.
    qint64 m_dataStart = 0;
    bool m_failed = false;
    QString m_path;
    QByteArray m_partialFrame;
    QString m_error;
};
