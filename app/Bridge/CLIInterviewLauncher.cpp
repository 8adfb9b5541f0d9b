#include "Bridge/CLIInterviewLauncher.h"

#include "Bridge/ClaudeCLIBridge.h"
#include "Bridge/GeminiCLIBridge.h"

void CLIInterviewLauncher::openSessionInterview(const Session &session, InterviewTool tool)
{
    if (tool == InterviewTool::claude)
        ClaudeCLIBridge::openInterview(session);
    else
        GeminiCLIBridge::openInterview(session);
}

void CLIInterviewLauncher::openProjectInterview(
    const Project &project, const QList<Session> &sessions, InterviewTool tool)
{
    if (tool == InterviewTool::claude)
        ClaudeCLIBridge::openProjectInterview(project, sessions);
    else
        GeminiCLIBridge::openProjectInterview(project, sessions);
}
