#include "Model/LibrarySnapshot.h"

#include "Library/ProjectStore.h"
#include "Library/SessionStore.h"

LibrarySnapshot LibrarySnapshot::read()
{
    LibrarySnapshot snapshot;
    snapshot.sessions = SessionStore::listSessions();
    snapshot.projects = ProjectStore::listProjects();
    snapshot.skills = LibrarySkillLists::read();
    snapshot.prompts = LibraryPromptLists::read();
    return snapshot;
}
