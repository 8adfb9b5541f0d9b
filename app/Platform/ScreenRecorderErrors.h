#pragma once

#include "Core/TandrelError.h"

// The recorder's own errors: domain "Tandrel.ScreenRecorder" with the codes callers match on.
namespace ScreenRecorderErrors {

inline const QString domain = QStringLiteral("Tandrel.ScreenRecorder");

inline DomainError alreadyRunning()
{
    return DomainError(domain, 1, QStringLiteral("Screen recording is already running"));
}
inline DomainError noDisplay()
{
    return DomainError(domain, 2, QStringLiteral("No display was available for screen recording"));
}
inline DomainError videoStreamRefused()
{
    return DomainError(domain, 3, QStringLiteral("Unable to add the video stream to the recording"));
}

} // namespace ScreenRecorderErrors
