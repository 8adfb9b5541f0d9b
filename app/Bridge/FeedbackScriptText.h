#pragma once

#include "Bridge/BridgeLaunch.h"

#include <QString>

// The parts the Claude and Codex review-brief launch scripts share.
namespace FeedbackScriptText {

// The banner, its pause and the tool check of a review-brief script.
inline QString opening(
    const QString &folder, const QString &sessionID, const QString &toolName, const QString &toolCheck)
{
    const QString banner = QStringLiteral("Tandrel feedback request\nSession: ")
        + BridgeLaunch::oneLine(sessionID)
        + QStringLiteral("\n\n%1 will read request.md and use the local screenshots, video,\n"
                         "transcript, and context JSON as evidence for the requested UI changes.")
              .arg(toolName);
    return QStringLiteral("#!/bin/bash\nset -e\n") + BridgeLaunch::cdLine(folder)
        + QStringLiteral("\n\nclear\n") + BridgeLaunch::hereDocument(banner, QStringLiteral("BANNER"))
        + QStringLiteral("\necho\n"
                         "echo \"Working folder: $(pwd)\"\n"
                         "if [ -z \"${TANDREL_EMBEDDED:-}\" ]; then\n"
                         "  echo \"Press return to start (Ctrl-C to cancel)...\"\n"
                         "  read -r _\n"
                         "fi\n\n")
        + toolCheck + QStringLiteral("\n");
}

inline QString closing(const QString &promptFile, const QString &tool)
{
    return BridgeLaunch::firstTurnAssignment(promptFile, QStringLiteral("request.md"))
        + QStringLiteral("\n\n") + tool
        + QStringLiteral(" \"$FIRST_TURN\"\n\necho\n"
                         "echo \"Feedback request window closed. You can close this Terminal tab.\"");
}

} // namespace FeedbackScriptText
