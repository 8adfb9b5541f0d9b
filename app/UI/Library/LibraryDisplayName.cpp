#include "UI/Library/LibraryDisplayName.h"

namespace LibraryDisplayName {

QString of(const Session &session)
{
    return session.name && !session.name->isEmpty() ? *session.name : session.id;
}

QString of(const Project &project)
{
    return project.name.isEmpty() ? project.id : project.name;
}

QString of(const ProjectStep &step)
{
    return step.name.isEmpty() ? step.id : step.name;
}

QString stepCount(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 step") : QStringLiteral("%1 steps").arg(count);
}

} // namespace LibraryDisplayName
