#pragma once

#include "Session/LibraryPromptLists.h"
#include "Session/LibrarySkillLists.h"
#include "Session/Project.h"
#include "Session/Session.h"

#include <QList>

// Everything a full library reload reads: sessions, projects, skills, prompts.
struct LibrarySnapshot
{
    QList<Session> sessions;
    QList<Project> projects;
    LibrarySkillLists skills;
    LibraryPromptLists prompts;

    // Reads the disk only; safe on any thread.
    static LibrarySnapshot read();
};
