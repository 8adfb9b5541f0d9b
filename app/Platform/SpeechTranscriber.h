#pragma once

#include "Platform/TranscriptionResult.h"

#include <QFuture>
#include <QString>

// On-device speech to text for a closed audio file. Always resolves with a
// result (possibly empty, with a status saying why), never with an error.
class SpeechTranscriber
{
public:
    virtual ~SpeechTranscriber() = default;
    virtual QFuture<TranscriptionResult> transcribe(const QString &audioPath) = 0;
};
