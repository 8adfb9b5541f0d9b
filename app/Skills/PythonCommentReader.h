#pragma once

#include "Skills/CommentReader.h"

#include <QByteArrayView>

#include <cstdint>

// Comment lines of Python 3.8 to 3.13, as its tokenizer reads them: "#" to
// the line's end, outside every string form (any prefix, one or three quotes,
// backslash escapes, a backslash line end continuing the string), on lines
// of their own; lines inside brackets count too. A line joined to the one
// before by a backslash is live. Lines end at LF, CR LF and a lone CR.
//
// Lost at: a declared encoding other than UTF-8, ASCII or Latin-1; invalid
// UTF-8 or a zero byte; a string left open at its line's end; a backslash
// anywhere else outside strings; "$", "?", "`", a "!" but in "!=" or a
// control character in code; a number right before a quote; and any
// f-string (t-strings too) that Python 3.12 might read otherwise than 3.11
// does: one with a quote, "#", backslash or line end inside a replacement
// field, "\{", "\}" or "\N" in it, a lone "}", or a backslash line end.
// Indentation is not followed: a file it breaks is refused whole.
class PythonCommentReader final : public CommentReader
{
public:
    LineReading read(QByteArrayView line, SourceLineEnd end) override;
    CommentLanguage languageOfLastLine() const override { return CommentLanguage::python; }

private:
    enum class StringEnd : std::uint8_t { closed, open, lost };

    // False when the string's prefix is not certain.
    bool openString(QByteArrayView line, qsizetype &at);
    StringEnd readString(QByteArrayView line, qsizetype &at);

    int m_lineNumber = 0;
    bool m_byteOrderMark = false;
    // The first line leaves the second one to declare an encoding.
    bool m_secondLineDeclares = false;
    // The previous line ended in a backslash outside strings.
    bool m_joined = false;
    // The string the previous line ended inside: its quote, 0 for none.
    char m_quote = 0;
    bool m_triple = false;
    bool m_formatted = false;
    // How deep inside replacement fields of an f-string.
    int m_fieldDepth = 0;
};
