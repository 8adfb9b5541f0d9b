#include "Model/LibrarySelection.h"

int LibrarySelection::payloadCount(Case kind)
{
    switch (kind) {
    case Case::projectStep:
    case Case::skillFile:
        return 2;
    case Case::project:
    case Case::session:
    case Case::collection:
    case Case::tag:
    case Case::bundle:
    case Case::skill:
    case Case::prompt:
        return 1;
    case Case::skillsLibrary:
    case Case::favourites:
    case Case::promptsLibrary:
    case Case::skillCreator:
    case Case::installTargets:
        return 0;
    }
    return 0;
}

size_t qHash(const LibrarySelection &selection, size_t seed) noexcept
{
    const int number = static_cast<int>(selection.kind());
    switch (LibrarySelection::payloadCount(selection.kind())) {
    case 2:
        return qHashMulti(seed, number, selection.id(), selection.detail());
    case 1:
        return qHashMulti(seed, number, selection.id());
    default:
        return qHashMulti(seed, number);
    }
}

QString LibrarySelection::debugText() const
{
    static const char *const names[]
        = { "project", "projectStep", "session", "skillsLibrary", "favourites", "collection", "tag", "bundle",
              "skill", "skillFile", "promptsLibrary", "prompt", "skillCreator", "installTargets" };
    QString text = QString::fromLatin1(names[static_cast<int>(m_case)]);
    switch (payloadCount(m_case)) {
    case 2:
        return text + QStringLiteral("(%1, %2)").arg(m_first, m_second);
    case 1:
        return text + QStringLiteral("(%1)").arg(m_first);
    default:
        return text;
    }
}
