#pragma once

#include "Library/Project.h"
#include "Library/Session.h"

#include <QList>
#include <QString>

// Hands a session or project to Claude Code (`claude`) for an interview that
// ends in ./out/SKILL.md, or a review brief for code changes.
namespace ClaudeCLIBridge {

inline constexpr const char *installPage = "https://docs.anthropic.com/en/docs/claude-code";

void openInterview(const Session &session);
void openProjectInterview(const Project &project, const QList<Session> &sessions);
// Rebuilds request.md and context.json, then opens Claude on the review brief.
void openFeedbackRequest(const Session &session);

QString makeScript(const Session &session, const QString &preambleFile);
QString makeProjectScript(const Project &project, const QString &preambleFile);
QString makeFeedbackScript(const Session &session, const QString &preambleFile);

} // namespace ClaudeCLIBridge
