#pragma once

#include "Browser/BrowserCompanionMessage.h"
#include "Browser/BrowserCompanionResponse.h"
#include "Browser/BrowserConsoleEvent.h"
#include "Browser/BrowserEvidenceSession.h"
#include "Browser/BrowserEvidenceSource.h"
#include "Browser/BrowserNetworkFailure.h"
#include "Browser/BrowserPin.h"

#include <optional>

// Turns one admitted message into stored evidence of the active session and an
// answer. Stateless; runs on the connection's worker thread.
namespace BrowserCompanionController {

// Raises BrowserCompanionError for refusals and passes on store failures that count.
BrowserCompanionResponse process(const BrowserCompanionMessage &message,
                                 const std::optional<BrowserEvidenceSession> &activeSession,
                                 bool isBrowserCaptureActive);

BrowserPin pin(const BrowserCompanionMessage &message, BrowserEvidenceSource source);
BrowserConsoleEvent consoleEvent(const BrowserCompanionMessage &message);
BrowserNetworkFailure networkFailure(const BrowserCompanionMessage &message);

} // namespace BrowserCompanionController
