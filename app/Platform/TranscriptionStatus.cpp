#include "Platform/TranscriptionStatus.h"

namespace TranscriptionStatus {

QString completed()
{
    return QStringLiteral("Transcription completed.");
}

QString noText()
{
    return QStringLiteral("Speech recognition finished but returned no text.");
}

QString localeNotSupported(const QString &localeName)
{
    return QStringLiteral("Locale %1 is not supported by the on-device transcriber.").arg(localeName);
}

QString modelUnavailable(const QString &reason)
{
    return QStringLiteral("Speech model unavailable: ") + reason;
}

QString couldNotOpenAudio(const QString &reason)
{
    return QStringLiteral("Could not open recorded audio: ") + reason;
}

QString incomplete(const QString &reason)
{
    return QStringLiteral("Speech recognition incomplete: ") + reason;
}

QString failed(const QString &reason)
{
    return QStringLiteral("Speech recognition failed: ") + reason;
}

QString notTranscribedAtEnd()
{
    return QStringLiteral("Transcription unavailable: Tandrel ended before the recording could be transcribed; "
                          "the audio is kept.");
}

QString afterCompletePass(const QString &transcript, double decodedSeconds, double audioDurationSeconds)
{
    if (transcript.isEmpty())
        return noText();
    if (audioDurationSeconds > 5.0 && 0.7 * audioDurationSeconds > decodedSeconds)
        return QStringLiteral("Transcript may be truncated — recognized %1s of %2s.")
            .arg(QString::asprintf("%.1f", decodedSeconds), QString::asprintf("%.1f", audioDurationSeconds));
    return completed();
}

} // namespace TranscriptionStatus
