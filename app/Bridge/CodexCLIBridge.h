#pragma once

#include "Library/Session.h"

#include <QString>

// Hands a review-brief session to Codex (`codex`) to make the requested changes.
namespace CodexCLIBridge {

void openFeedbackRequest(const Session &session);

QString makeScript(const Session &session, const QString &preambleFile);

} // namespace CodexCLIBridge
