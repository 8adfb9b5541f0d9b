#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

// How a language's strings run on past a line's end, as far as comments go:
// a line that begins inside a string or here-document is never a comment.
enum class StringRules : std::uint8_t {
    none, // not followed
    shell, // '…', "…", `…`, $'…' and here-documents run on; "#" opens a comment at a word's start
    python, // '…' and "…" end with the line, '''…''' and """…""" run on; "#" anywhere
    cLike, // '…' and "…" end with the line, `…` and """…""" run on; regex literals
    script, // Ruby, Perl, PHP: as shell, with "\" escaping in '…' too and PHP's "<<<"
    powerShell, // '…', "…" and @"…"@ run on; "`" escapes
};

// The comments a file's language has, as far as the scanner tells comment
// lines from live code. A language it does not know has none, so every line
// of such a file is live: a wrong guess must never hide code.
struct CommentSyntax
{
    bool slashLine = false; // "//" up to the line's end
    bool slashBlock = false; // "/*" … "*/", across lines
    bool hashLine = false; // a line starting with "#"
    bool htmlBlock = false; // "<!--" … "-->", across lines
    // Markdown prose: only HTML comments; a fenced block's lines are code in
    // the fence's language.
    bool markdown = false;
    // The interpreter ends a line at a lone CR too. Where it does not (shells),
    // "#" after a lone CR sits inside the line and comments nothing out.
    bool loneCrEndsLines = false;
    // PowerShell: "#>" closes a "<# … #>" block, and code may follow it.
    bool hashBlockCloser = false;
    StringRules strings = StringRules::none;

    // By a special file name (Dockerfile, Makefile…), else the extension, else
    // for a file without a known extension by its "#!" first line.
    static CommentSyntax forFile(const QString &relativePath, QByteArrayView firstLine);
    // By a language or interpreter name as a fence's info string or a "#!"
    // line gives it ("bash", "js", "python3.11"); letter case ignored.
    static CommentSyntax forLanguage(QByteArrayView name);
    // The language a "#!" line names ("#!/usr/bin/env -S node --x" gives node's).
    static CommentSyntax forInterpreterLine(QByteArrayView firstLine);

    bool hasComments() const { return slashLine || slashBlock || hashLine || htmlBlock; }
    // Quoted strings hide comment openers only in languages with "//" or "/*".
    bool hasQuotedStrings() const { return slashLine || slashBlock; }

    bool operator==(const CommentSyntax &) const = default;
};
