#pragma once

#include <QString>

// The scope of the prompt list: every prompt, the favourites, one collection or one tag.
class PromptScope
{
public:
    enum class Case { collection, tag, all, favourites };

    static PromptScope all() { return { Case::all, {} }; }
    static PromptScope favourites() { return { Case::favourites, {} }; }
    static PromptScope collection(const QString &name) { return { Case::collection, name }; }
    static PromptScope tag(const QString &name) { return { Case::tag, name }; }

    Case kind() const { return m_case; }
    const QString &name() const { return m_name; }
    // The prompts section's header: "All Prompts", "Favourites", the name, "#" + the tag.
    QString title() const;

    bool operator==(const PromptScope &other) const = default;

private:
    PromptScope(Case kind, QString name)
        : m_case(kind)
        , m_name(std::move(name))
    {
    }

    Case m_case = Case::all;
    QString m_name;
};
