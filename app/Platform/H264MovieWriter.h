#pragma once

#include "Platform/Ffmpeg.h"
#include "Platform/RecordingSize.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

// Encodes screen frames with libx264 (yuv420p) and, optionally, microphone
// audio with AAC into one fragmented QuickTime movie, playable up to its last
// fragment if the process dies. Video and audio may be written from two
// threads; the muxer is shared under a lock.
class H264MovieWriter
{
public:
    static constexpr int framesPerSecond = 15;
    static constexpr int keyframeInterval = 2 * framesPerSecond; // keeps still extraction seeks short
    static constexpr const char *x264Preset = "veryfast";
    static constexpr int x264FrameThreads = 3;
    static constexpr int x264Lookahead = 5; // frames
    static constexpr int64_t fragmentMicroseconds = 1000000;
    static constexpr int audioSampleRate = 48000;
    static constexpr int audioChannels = 2;

    struct VideoSource
    {
        int width = 0;
        int height = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;
    };
    enum class AudioTrack { none, aac };

    // Creates the file and writes the header. Raises TandrelError naming the failed step.
    H264MovieWriter(const QString &path, RecordingSize size, VideoSource source, AudioTrack audio);
    ~H264MovieWriter();
    H264MovieWriter(const H264MovieWriter &) = delete;
    H264MovieWriter &operator=(const H264MovieWriter &) = delete;

    // One source picture at its slot (units of 1/framesPerSecond). Slots must grow.
    // The first picture also fills the slots before its own: the movie starts at zero.
    void writeVideo(const uint8_t *const planes[4], const int strides[4], int64_t slot);
    // The last picture written once more, at a later slot; nothing before the first picture.
    void repeatVideo(int64_t slot);
    // A planar-float frame of audioFrameSize() samples (fewer only at the end), pts in samples.
    // Dropped once the track is cut or the movie finished.
    void writeAudio(AVFrame *frame);
    // Ends the sound track at `untilSample`, silence from its last frame on,
    // and drops every later frame: a capture thread the stop could not wait
    // for never reaches the closed file. The samples of silence added.
    int64_t cutAudio(int64_t untilSample);
    int audioFrameSize() const;

    // Flushes the encoders, writes the trailer and closes the file. Returns the first
    // failure of the whole recording (empty on success). A movie without any video
    // frame is removed instead, as nothing in it could be played.
    QString finish();

    int64_t videoFramesWritten() const { return m_videoFrames.load(); }

private:
    void encodePicture(int64_t slot);
    void drain(AVCodecContext *encoder, AVStream *stream);
    void encodeAudio(AVFrame *frame);
    void noteError(const QString &what, int code);
    void close();

    QString m_path;
    AVFormatContext *m_output = nullptr;
    Ffmpeg::CodecContext m_video;
    Ffmpeg::CodecContext m_audio;
    AVStream *m_videoStream = nullptr;
    AVStream *m_audioStream = nullptr;
    Ffmpeg::Scaler m_scaler;
    Ffmpeg::Frame m_picture;
    Ffmpeg::Packet m_videoPacket;
    Ffmpeg::Packet m_audioPacket;
    int m_sourceHeight = 0;
    std::atomic<int64_t> m_videoFrames { 0 };
    std::mutex m_muxerLock;
    QString m_firstError;
    bool m_writeFailed = false; // guarded by m_muxerLock
    bool m_finished = false;
    std::mutex m_audioGate;
    bool m_audioClosed = false; // guarded by m_audioGate
    int64_t m_audioNextPts = 0; // guarded by m_audioGate
};
