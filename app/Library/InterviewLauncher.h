#pragma once

#include "Library/InterviewTool.h"
#include "Library/Project.h"
#include "Library/Session.h"

#include <QList>

// Opens an AI tool's interview that ends in out/SKILL.md. The application
// installs the terminal-backed launcher into the library model, which routes
// every launch through it; tests install a recording fake.
class InterviewLauncher
{
public:
    virtual ~InterviewLauncher() = default;
    virtual void openSessionInterview(const Session &session, InterviewTool tool) = 0;
    virtual void openProjectInterview(
        const Project &project, const QList<Session> &sessions, InterviewTool tool)
        = 0;
};
