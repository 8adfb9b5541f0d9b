#pragma once

#include "Platform/TranscriptionResult.h"

#include <QString>

// The .txt file beside a recording: the transcript, and the status whenever
// there is no transcript or the status reports trouble.
namespace TranscriptSidecar {

// "<folder>/<name>.txt" for "<folder>/<name>.<ext>".
QString pathFor(const QString &audioPath);
QString text(const TranscriptionResult &result);
// Atomic UTF-8 write; a failure only leaves the file missing.
void write(const QString &audioPath, const TranscriptionResult &result);

} // namespace TranscriptSidecar
