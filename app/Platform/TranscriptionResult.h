#pragma once

#include "Platform/VoiceTranscriptionSegment.h"

#include <QList>
#include <QString>

// The outcome of transcribing one closed audio file; never an error.
struct TranscriptionResult
{
    QString transcript;
    QString status;
    QList<VoiceTranscriptionSegment> segments;
};
