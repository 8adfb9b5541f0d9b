#include "Platform/TranscriptionStatus.h"

#include <algorithm>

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

QString afterCompletePass(
    const QString &transcript, const QList<VoiceTranscriptionSegment> &segments, double audioDurationSeconds)
{
    if (transcript.isEmpty())
        return noText();
    if (!segments.isEmpty() && audioDurationSeconds > 5.0) {
        double lastEnd = 0;
        for (const VoiceTranscriptionSegment &segment : segments)
            lastEnd = std::max(lastEnd, segment.timestamp + segment.duration);
        if (0.7 * audioDurationSeconds > lastEnd)
            return QStringLiteral("Transcript may be truncated — recognized %1s of %2s.")
                .arg(QString::asprintf("%.1f", lastEnd), QString::asprintf("%.1f", audioDurationSeconds));
    }
    return completed();
}

} // namespace TranscriptionStatus
