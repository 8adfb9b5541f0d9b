#pragma once

#include "Skills/CommentSyntax.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// Follows strings and here-documents that run on past a line's end, so that a
// line beginning inside one is never taken for a comment: a shell's "…$(…)…",
// a template literal's ${…} and an f-string's {…} run what they hold, whatever
// the line starts with. Reads lines as bytes, as the file has them. When in
// doubt it keeps a string open, which only leaves more lines live.
class OpenStringTracker
{
public:
    // How a line ended, for languages that take a CR for part of the line.
    enum class LineEnd { lf, crLf, loneCr };

    // Whether the next line begins inside a string or here-document.
    bool isOpen() const { return m_quote != 0 || m_hereDocument.has_value(); }
    // Reads one line: its code from `from` on (leading comments skipped), or
    // the whole line when it begins inside a string or here-document. Every
    // line is given while one is open.
    void follow(QByteArrayView line, qsizetype from, const CommentSyntax &syntax, LineEnd end = LineEnd::lf);
    void reset();

private:
    struct HereDocument
    {
        // The line that ends it; with stripTabs, after its leading tabs.
        QByteArray terminator;
        bool stripTabs = false;
        // PowerShell's "@: any line that begins with it.
        bool prefix = false;
    };

    qsizetype hereDocumentAt(QByteArrayView line, qsizetype at, StringRules rules, bool lineGoesOn);
    bool endsHereDocument(
        QByteArrayView line, LineEnd end, bool afterLoneCR, const CommentSyntax &syntax) const;

    // The quote of the string open now (0: none); 'D' and 'S' for """ and ''',
    // 'a' for the shell's $'…'.
    char m_quote = 0;
    bool m_quoteEndsWithLine = false;
    // The line followed last ended at a lone CR.
    bool m_afterLoneCR = false;
    std::optional<HereDocument> m_hereDocument;
    // Opened on a line still being read or a string still open: they begin after it.
    QList<HereDocument> m_pending;
};
