#pragma once

#include "Library/Project.h"
#include "Library/ProjectStep.h"
#include "Library/Session.h"

#include <QString>

// How the library screens name things: the name as it is, or the id when the
// name is absent or exactly empty (a name of blanks is shown as it is).
namespace LibraryDisplayName {

QString of(const Session &session);
QString of(const Project &project);
QString of(const ProjectStep &step);
// "1 step", "0 steps", "3 steps".
QString stepCount(qsizetype count);

} // namespace LibraryDisplayName
