#include "UI/Skills/SkillsScope.h"

std::optional<SkillsScope> SkillsScope::forSelection(const std::optional<LibrarySelection> &selection)
{
    if (!selection)
        return std::nullopt;
    using Selection = LibrarySelection::Case;
    switch (selection->kind()) {
    case Selection::skillsLibrary:
    case Selection::skill:
    case Selection::skillFile:
        return all();
    case Selection::favourites:
        return favourites();
    case Selection::collection:
        return collection(selection->id());
    case Selection::tag:
        return tag(selection->id());
    case Selection::bundle:
        return bundle(selection->id());
    default:
        return std::nullopt;
    }
}

QString SkillsScope::title() const
{
    switch (m_case) {
    case Case::all:
        return QStringLiteral("Skills Library");
    case Case::favourites:
        return QStringLiteral("Favourites");
    case Case::tag:
        return QStringLiteral("#") + m_name;
    case Case::collection:
    case Case::bundle:
        return m_name;
    }
    return {};
}

QString SkillsScope::subtitle() const
{
    switch (m_case) {
    case Case::all:
        return QStringLiteral("Your local vault. Edits stay in a draft until you press Save.");
    case Case::favourites:
        return QStringLiteral("Skills you've starred for fast access.");
    case Case::collection:
        return QStringLiteral("Skills in the ") + m_name + QStringLiteral(" collection.");
    case Case::tag:
        return QStringLiteral("Skills tagged ") + m_name + QStringLiteral(".");
    case Case::bundle:
        return QStringLiteral("Sub-skills bundled under ") + m_name + QStringLiteral(" on disk.");
    }
    return {};
}

QString SkillsScope::emptyHeading() const
{
    switch (m_case) {
    case Case::all:
        return QStringLiteral("No skills yet");
    case Case::favourites:
        return QStringLiteral("No favourites");
    case Case::collection:
        return QStringLiteral("Empty collection");
    case Case::tag:
        return QStringLiteral("No skills with that tag");
    case Case::bundle:
        return QStringLiteral("No sub-skills");
    }
    return {};
}

QString SkillsScope::emptyExplanation() const
{
    switch (m_case) {
    case Case::all:
        return QStringLiteral("Capture a workflow and run an interview to generate your first skill. Saved "
                              "skills appear here.");
    case Case::favourites:
        return QStringLiteral("Star a skill in the editor to add it to Favourites.");
    case Case::collection:
        return QStringLiteral("Move skills into this collection from the editor's Collection field.");
    case Case::tag:
        return QStringLiteral("Tag a skill from the editor to surface it here.");
    case Case::bundle:
        return QStringLiteral(
            "Bundles are detected on import. Sync a target whose folders contain sub-skill SKILL.md files.");
    }
    return {};
}
