#pragma once

#include "Library/Project.h"
#include "Library/Session.h"
#include "Model/LibraryPromptLists.h"
#include "Model/LibrarySkillLists.h"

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
