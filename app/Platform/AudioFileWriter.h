#pragma once

#include <QAudioFormat>
#include <QString>

// A file that takes raw PCM exactly as the microphone delivers it. Its header
// goes out on open, so a file whose recording ends abruptly still holds
// readable audio.
class AudioFileWriter
{
public:
    virtual ~AudioFileWriter() = default;

    // Whether samples of this format can go into the file unchanged.
    virtual bool accepts(QAudioFormat::SampleFormat format) const = 0;
    // Creates (or truncates) the file and writes the header. Raises FileError.
    virtual void open(const QString &path, const QAudioFormat &format) = 0;
    // Appends interleaved samples; a trailing partial frame is kept for the next
    // call. False with errorString() set when the data was refused.
    virtual bool write(const char *data, qint64 bytes) = 0;
    // Writes the trailer and closes the file.
    virtual void close() = 0;
    virtual const QString &errorString() const = 0;
};
