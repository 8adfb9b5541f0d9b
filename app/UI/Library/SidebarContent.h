#pragma once

#include "Library/Project.h"
#include "Library/Session.h"

#include <QList>
#include <QSet>
#include <QString>

// Everything the sidebar's list is built from: the library's lists as they
// were published (shared, not copied), and which projects show their steps.
struct SidebarContent
{
    qsizetype visibleSkillCount = 0;
    qsizetype promptCount = 0;
    QList<Project> projects;
    QSet<QString> expandedProjectIDs;
    // Every recording, newest first; the sections pick theirs by kind.
    QList<Session> sessions;
};
