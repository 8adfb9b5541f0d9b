#pragma once

#include "Model/LibrarySelection.h"

#include <QString>

#include <optional>

// The scope of the skills list: the whole vault, the favourites, one
// collection, one tag or one bundle. Equal when the case and the name
// (exact, case-sensitive) are equal.
class SkillsScope
{
public:
    enum class Case { all, favourites, collection, tag, bundle };

    static SkillsScope all() { return { Case::all, {} }; }
    static SkillsScope favourites() { return { Case::favourites, {} }; }
    static SkillsScope collection(const QString &name) { return { Case::collection, name }; }
    static SkillsScope tag(const QString &name) { return { Case::tag, name }; }
    static SkillsScope bundle(const QString &name) { return { Case::bundle, name }; }

    // The scope a library selection shows in the skills list; none for a
    // selection outside the skills. A skill or one of its files shows the whole vault.
    static std::optional<SkillsScope> forSelection(const std::optional<LibrarySelection> &selection);

    Case kind() const { return m_case; }
    // The collection, tag or bundle name; empty for all and favourites.
    const QString &name() const { return m_name; }

    // The heading: "Skills Library", "Favourites", the name, "#" + the tag.
    QString title() const;
    QString subtitle() const;
    // What the list says when it has nothing to show.
    QString emptyHeading() const;
    QString emptyExplanation() const;

    bool operator==(const SkillsScope &other) const = default;

private:
    SkillsScope(Case kind, QString name)
        : m_case(kind)
        , m_name(std::move(name))
    {
    }

    Case m_case = Case::all;
    QString m_name;
};
