#pragma once

#include "Library/Prompt.h"
#include "UI/Skills/PromptScope.h"

#include <QString>

// One row of the prompt list: a section header, a scope row with its count,
// or a prompt.
struct PromptListRow
{
    enum class Kind { sectionHeader, scope, prompt };

    Kind kind = Kind::prompt;
    QString title;
    QString symbol;
    int count = 0;
    PromptScope scope = PromptScope::all();
    Prompt prompt;
};
