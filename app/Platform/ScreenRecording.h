#pragma once

#include "Platform/ScreenRecordingOutcome.h"
#include "Platform/SoundQuiet.h"

#include <QString>

#include <cstdint>
#include <functional>

// One recording from open to finished movie and stills. Its open() and
// record() run on the recorder's worker thread; requestStop() may be called
// from any thread.
class ScreenRecording
{
public:
    enum class Microphone { excluded, included };

    virtual ~ScreenRecording() = default;

    // Creates <folder>/video, replaces any earlier movie and opens the display
    // and the encoder. Returns the movie path; raises DomainError/TandrelError/FileError.
    virtual QString open() = 0;
    // Records until requestStop() or until the stream dies, then finishes the
    // movie and extracts its stills.
    virtual ScreenRecordingOutcome record() = 0;
    virtual void requestStop() = 0;
    // The sound track ends at atUs (wall-clock microseconds) or at the stop,
    // whichever comes first. May be called from any thread.
    virtual void endSoundAt(int64_t atUs) = 0;
    // Told, once and from any thread, when the movie's sound ends before the
    // stop: the microphone failed, went, or the sound server moved its
    // recording to another source (atUs: wall-clock microseconds). The track
    // keeps nothing after that moment. Set before record().
    using SoundEnded = std::function<void(const QString &why, int64_t atUs)>;
    virtual void tellSoundEnded(SoundEnded told) { static_cast<void>(told); }
    // Told, from any thread, when the movie's sound is silent by what its
    // recording receives, when sound comes again, or when its silence cannot
    // be explained: the track records on throughout. Set before record().
    using SoundQuietTold = std::function<void(const SoundQuiet &news)>;
    virtual void tellSoundQuiet(SoundQuietTold told) { static_cast<void>(told); }
};
