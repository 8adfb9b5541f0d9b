#pragma once

#include "Platform/AudioFileWriter.h"

#include <QByteArray>

struct AVFormatContext;
struct AVPacket;

// Writes raw PCM, exactly as the microphone delivers it, into a Core Audio
// Format file through libavformat's "caf" muxer. The header goes out on open,
// so a file whose recording ends abruptly still holds readable audio.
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
    // call. False with errorString() set when the muxer refused the data.
    bool write(const char *data, qint64 bytes) override;
    // Writes the trailer (the final data size) and closes the file.
    void close() override;

    bool isOpen() const { return m_context != nullptr; }
    qint64 framesWritten() const { return m_framesWritten; }
    const QString &errorString() const override { return m_error; }

private:
    bool writeFrames(const char *data, qint64 frames);
    void release();

    AVFormatContext *m_context = nullptr;
    AVPacket *m_packet = nullptr;
    int m_bytesPerFrame = 0;
    qint64 m_framesWritten = 0;
    QByteArray m_partialFrame;
    QString m_error;
};
