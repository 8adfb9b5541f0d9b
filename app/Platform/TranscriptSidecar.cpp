#include "Platform/TranscriptSidecar.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Platform/MicrophoneInput.h"

#include <QDir>
#include <QFileInfo>

namespace TranscriptSidecar {

QString pathFor(const QString &audioPath)
{
    const QFileInfo info(audioPath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + QStringLiteral(".txt"));
}

QString text(const TranscriptionResult &result)
{
    if (result.transcript.isEmpty())
        return QStringLiteral("(audio only - no transcript)\n\n") + result.status;
    if (MicrophoneInput::statusIndicatesTrouble(result.status))
        return result.transcript + QStringLiteral("\n\n---\nStatus: ") + result.status;
    return result.transcript;
}

void write(const QString &audioPath, const TranscriptionResult &result)
{
    try {
        RecordFile::writeText(pathFor(audioPath), text(result));
    } catch (const TandrelError &) {
    }
}

} // namespace TranscriptSidecar
