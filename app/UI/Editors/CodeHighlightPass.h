#pragma once

#include "Library/SkillFileLanguage.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The code editor's colouring: one pass of regular expressions over the whole
// text, chosen by the file's language. Later patterns override the colour of
// earlier ones where they overlap; Markdown headings also turn bold.
class CodeHighlightPass
{
public:
    enum class Colour : std::uint8_t { base, green, orange, blue, teal, purple };
    static constexpr int colourCount = 6;

    // One style per UTF-16 code unit of the text.
    struct Style
    {
        Colour colour = Colour::base;
        bool bold = false;
        bool operator==(const Style &) const = default;
    };

    // A run of equal styles measured in UTF-8 bytes, as Scintilla stores text.
    struct ByteRun
    {
        int lengthBytes = 0;
        Style style;
    };

    static std::vector<Style> stylesFor(SkillFileLanguage language, const QString &text);
    // Maps per-code-unit styles onto the UTF-8 encoding of the same text
    // (a surrogate pair is one four-byte character; a lone surrogate encodes as
    // the three-byte replacement character, as QString::toUtf8 does).
    static std::vector<ByteRun> byteRuns(const QString &text, const std::vector<Style> &styles);

    // The patterns a pass applies for a language, in order, as written (without
    // the line-end prefix); the benchmark feeds the same ones to grep.
    static QStringList patternSources(SkillFileLanguage language);
};
