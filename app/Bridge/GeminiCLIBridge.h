#pragma once

#include "Library/Project.h"
#include "Library/Session.h"

#include <QList>
#include <QString>

// Hands a session or project to a Gemini model through the bundled bridge script.
namespace GeminiCLIBridge {

void openInterview(const Session &session);
void openProjectInterview(const Project &project, const QList<Session> &sessions);
// Rebuilds request.md and context.json, then opens the bridge on the review brief.
void openFeedbackRequest(const Session &session);

// bridgePath: the installed bridge script (GeminiBridgeScript::installedPath()).
QString makeScript(const Session &session, const QString &preambleFile, const QString &bridgePath);
QString makeProjectScript(const Project &project, const QString &preambleFile, const QString &bridgePath);
QString makeFeedbackScript(const Session &session, const QString &preambleFile, const QString &bridgePath);
// The lines that set BRIDGE_PATH and stop when the shipped script is missing.
QString bridgePathLines(const QString &bridgePath);
// The shipped script's path, or a path that names the missing script in the error.
QString bridgePath();

} // namespace GeminiCLIBridge
