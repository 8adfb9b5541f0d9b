#include "UI/Skills/PromptScope.h"

QString PromptScope::title() const
{
    switch (m_case) {
    case Case::all:
        return QStringLiteral("All Prompts");
    case Case::favourites:
        return QStringLiteral("Favourites");
    case Case::collection:
        return m_name;
    case Case::tag:
        return QStringLiteral("#") + m_name;
    }
    return {};
}
