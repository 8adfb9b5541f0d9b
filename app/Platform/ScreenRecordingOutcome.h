#pragma once

#include <QString>

#include <cstdint>

// How one screen recording ended, for the recorder's state and its diagnostics.
struct ScreenRecordingOutcome
{
    QString streamError; // why the screen stream died on its own; empty after a requested stop
    QString finishError; // why the movie could not be written or finished; empty on success
    int64_t framesWritten = 0;
    // Frame slots that hold the previous picture because grabbing or encoding fell
    // behind the frame rate; the movie still lasts as long as the recording.
    int64_t framesLost = 0;
    int64_t framesLate = 0; // grabbed more than one frame interval after the device's schedule
    int64_t maximumLagMs = 0;
    // How long after the movie's time zero the first picture was taken, and the
    // slots before its own (counted lost too): the movie shows it from zero on.
    int64_t firstPictureDelayMs = 0;
    int64_t framesBeforeFirstPicture = 0;
    bool microphoneRecorded = false;
    // What of the sound the stop could not wait for (its source's server did
    // not answer): said in the record; empty when the track ends as recorded.
    QString soundCut;
    // Where that silence begins, in wall-clock microseconds; 0 with no cut.
    int64_t soundCutFromUs = 0;
};
