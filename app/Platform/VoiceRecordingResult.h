#pragma once

#include "Platform/VoiceTranscriptionSegment.h"

#include <QList>
#include <QString>

// What the microphone recorder hands back when a recording is stopped.
struct VoiceRecordingResult
{
    QString audioPath; // absolute path of the recorded audio file
    QString transcript; // empty when nothing was recognized
    QString status; // the transcription status text
    QList<VoiceTranscriptionSegment> timedSegments;
};
