#pragma once

#include "Library/InterviewLauncher.h"

// Interviews in the command-line tools: Claude Code, or Gemini through the
// bundled bridge script, each in a terminal.
class CLIInterviewLauncher final : public InterviewLauncher
{
public:
    void openSessionInterview(const Session &session, InterviewTool tool) override;
    void openProjectInterview(
        const Project &project, const QList<Session> &sessions, InterviewTool tool) override;
};
