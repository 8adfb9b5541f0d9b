#pragma once

#include "Platform/H264MovieWriter.h"
#include "Platform/PulseMicrophoneCapture.h"
#include "Platform/RecordingSize.h"
#include "Platform/X11ScreenGrab.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <atomic>
#include <memory>

// One recording from open to finished movie and stills. Its open() and
// record() run on the recorder's worker thread; requestStop() may be called
// from any thread.
class ScreenRecordingRun
{
public:
    enum class Microphone { excluded, included };

    struct Outcome
    {
        QString streamError; // why the screen stream died on its own; empty after a requested stop
        QString finishError; // why the movie could not be written or finished; empty on success
        int64_t framesWritten = 0;
        int64_t framesLate = 0; // grabbed more than one frame interval after their time
        int64_t maximumLagMs = 0;
        bool microphoneRecorded = false;
    };

    ScreenRecordingRun(QByteArray displayName, QString folder, Microphone microphone);

    // Creates <folder>/video, replaces any earlier movie and opens the display
    // and the encoder. Returns the movie path; raises DomainError/TandrelError/FileError.
    QString open();
    // Records until requestStop() or until the stream dies, then finishes the
    // movie and extracts its stills.
    Outcome record();
    void requestStop() { m_stopRequested = true; }

    RecordingSize recordingSize() const { return m_size; }
    QRect grabbedArea() const { return m_area; }

private:
    QByteArray m_displayName;
    QString m_folder;
    Microphone m_microphone;
    QString m_moviePath;
    QRect m_area;
    RecordingSize m_size;
    std::unique_ptr<X11ScreenGrab> m_grab;
    std::unique_ptr<H264MovieWriter> m_writer;
    std::unique_ptr<PulseMicrophoneCapture> m_mic;
    std::atomic<bool> m_stopRequested { false };
};
