#pragma once

#include "UI/Library/LibraryStyle.h"

#include <QString>

// How a state is drawn: a system symbol, a tone for symbol and text, a word.
struct SymbolLook
{
    QString symbol;
    LibraryStyle::Tone tone = LibraryStyle::Tone::secondary;
    QString text;

    bool operator==(const SymbolLook &other) const = default;
};
