#pragma once

#include "Platform/VoiceTranscriptionSegment.h"

#include <QList>
#include <QString>

// The status texts of a transcription, worded the same whatever engine runs.
namespace TranscriptionStatus {

QString completed();
QString noText();
QString localeNotSupported(const QString &localeName);
QString modelUnavailable(const QString &reason);
QString couldNotOpenAudio(const QString &reason);
QString incomplete(const QString &reason);
QString failed(const QString &reason);
// The recording is kept whole, but Tandrel ended before it could be transcribed.
QString notTranscribedAtEnd();

// The status of a pass that ran to its end: "completed", "no text", or the
// truncation warning when the decoder read well short of the audio's length
// (only for audio longer than 5 s). Silence between or after utterances is
// read like speech, so it never counts as missing.
QString afterCompletePass(const QString &transcript, double decodedSeconds, double audioDurationSeconds);

} // namespace TranscriptionStatus
