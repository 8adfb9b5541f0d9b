#pragma once

#include "Capture/CaptureOutputFailure.h"
#include "Library/Session.h"

#include <QString>

#include <optional>

// What a document screen offers when its document is missing or failed.
namespace CaptureRetryPresentation {

struct ReviewBriefState
{
    bool needsRetry = false;
    QString message;
    bool operator==(const ReviewBriefState &) const = default;
};

inline constexpr auto reviewBriefUnavailableMessage
    = "Review Brief is unavailable. Retry generation from the preserved capture evidence.";

// A failure recorded for this very recording and kind wins over a readable file.
ReviewBriefState reviewBriefState(const std::optional<CaptureOutputFailure> &lastFailure,
    const Session &session, bool requestFileAvailable);

} // namespace CaptureRetryPresentation
