#include "Skills/OpenStringTracker.h"

#include <utility>

namespace {

bool isAsciiBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Where the string opened by `quote` ends (just past its closer), or -1.
qsizetype closingEnd(QByteArrayView line, qsizetype from, char quote, StringRules rules)
{
    if (quote == '\'' && (rules == StringRules::shell || rules == StringRules::powerShell)) {
        const qsizetype end = line.indexOf('\'', from);
        return end < 0 ? -1 : end + 1;
    }
    const QByteArrayView triple = quote == 'D' ? QByteArrayView("\"\"\"") : QByteArrayView("'''");
    const char single = quote == 'a' ? '\'' : quote;
    const char escape = rules == StringRules::powerShell ? '`' : '\\';
    for (qsizetype i = from; i < line.size(); ++i) {
        if (line[i] == escape) {
            ++i;
            continue;
        }
        if (quote == 'D' || quote == 'S') {
            if (line.sliced(i).startsWith(triple))
                return i + 3;
        } else if (line[i] == single) {
            return i + 1;
        }
    }
    return -1;
}

bool endsEscaped(QByteArrayView line)
{
    qsizetype backslashes = 0;
    while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

bool opensCommentAt(QByteArrayView line, qsizetype i, const CommentSyntax &syntax)
{
    const char c = line[i];
    switch (syntax.strings) {
    case StringRules::script:
        if (syntax.slashLine && line.sliced(i).startsWith("//"))
            return true;
        [[fallthrough]];
    case StringRules::shell:
    case StringRules::powerShell:
        // "#" only at a word's start: "a#b", "${#x}" and Perl's "s#a#b#" are no comments.
        return c == '#'
            && (i == 0 || isAsciiBlank(line[i - 1]) || QByteArrayView(";&|").contains(line[i - 1]));
    case StringRules::python:
        return c == '#';
    case StringRules::cLike:
        return c == '/' && i + 1 < line.size() && line[i + 1] == '/' && (i == 0 || line[i - 1] != '\\');
    case StringRules::none:
        break;
    }
    return false;
}

// A "/" where a JavaScript regex literal may begin: after an operator, an
// opening bracket or at the code's start, not after a name or a value.
bool mayStartRegex(QByteArrayView line, qsizetype i, qsizetype from)
{
    qsizetype k = i - 1;
    while (k >= from && isAsciiBlank(line[k]))
        --k;
    return k < from || QByteArrayView("(,=:[!&|?{};+-*%<>~^").contains(line[k]);
}

// Just past the regex literal that starts at i, or i + 1 when it does not end
// on the line (then it was a division).
qsizetype regexEnd(QByteArrayView line, qsizetype i)
{
    bool inClass = false;
    for (qsizetype k = i + 1; k < line.size(); ++k) {
        const char c = line[k];
        if (c == '\\')
            ++k;
        else if (inClass)
            inClass = c != ']';
        else if (c == '[')
            inClass = true;
        else if (c == '/')
            return k + 1;
    }
    return i + 1;
}

bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
        || static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

void OpenStringTracker::reset()
{
    m_quote = 0;
    m_quoteEndsWithLine = false;
    m_afterLoneCR = false;
    m_hereDocument.reset();
    m_pending.clear();
}

// A shell here-document opened at `at` ("<<", "<<-", then a word, quoted or
// not): queued, and the index just past it; at + 1 when there is none.
// lineGoesOn: the line was cut at a lone CR that its language reads as text,
// so a word running to its end goes on past it.
qsizetype OpenStringTracker::hereDocumentAt(
    QByteArrayView line, qsizetype at, StringRules rules, bool lineGoesOn)
{
    qsizetype i = at + 2;
    // A shell's "<<<" is a here-string; PHP's opens a document.
    if (i < line.size() && line[i] == '<') {
        if (rules != StringRules::script)
            return i + 1;
        ++i;
    }
    HereDocument document;
    // "<<-" strips tabs. Ruby's and Perl's "<<~" strip more, but matching
    // fewer ends only keeps the document open longer.
    if (i < line.size() && (line[i] == '-' || line[i] == '~')) {
        document.stripTabs = true;
        ++i;
    }
    while (i < line.size() && isAsciiBlank(line[i]))
        ++i;
    // The word may be quoted in parts (E"O"F, \EOF); its letters make the terminator.
    QByteArray word;
    bool quoted = false;
    while (i < line.size() && !isAsciiBlank(line[i]) && !QByteArrayView(";&|<>()").contains(line[i])) {
        const char c = line[i];
        if (c == '\'' || c == '"') {
            const qsizetype end = line.indexOf(c, i + 1);
            if (end < 0)
                return at + 1;
            word += line.sliced(i + 1, end - i - 1);
            quoted = true;
            i = end + 1;
            continue;
        }
        if (c == '\\' && i + 1 < line.size())
            ++i;
        word += line[i];
        ++i;
    }
    // "$((x << 2))" shifts: a document's word starts with a letter, "_" or a quote.
    if (word.isEmpty() || (!quoted && (!isWordChar(word[0]) || (word[0] >= '0' && word[0] <= '9'))))
        return at + 2;
    // A word whose end is not known is one no line matches (no line holds a
    // LF): the document runs to the end of the file.
    document.terminator = lineGoesOn && i == line.size() ? QByteArray("\n") : word;
    m_pending.append(document);
    return i;
}

bool OpenStringTracker::endsHereDocument(
    QByteArrayView line, LineEnd end, bool afterLoneCR, const CommentSyntax &syntax) const
{
    // Where a lone CR is text, the pieces around it are one line to the
    // interpreter, and no piece of it alone is the terminator.
    if (!syntax.loneCrEndsLines && (afterLoneCR || end == LineEnd::loneCr))
        return false;
    QByteArrayView text = line;
    while (m_hereDocument->stripTabs && text.startsWith('\t'))
        text = text.sliced(1);
    return m_hereDocument->prefix ? text.startsWith(m_hereDocument->terminator)
                                  : text == m_hereDocument->terminator;
}

void OpenStringTracker::follow(QByteArrayView line, qsizetype from, const CommentSyntax &syntax, LineEnd end)
{
    const bool afterLoneCR = std::exchange(m_afterLoneCR, end == LineEnd::loneCr);
    // A shell reads the CR before a LF as part of the line: "EOF\r" is no "EOF".
    QByteArray withCR;
    if (!syntax.loneCrEndsLines && end != LineEnd::lf) {
        withCR = line.toByteArray() + '\r';
        line = withCR;
    }
    if (m_hereDocument) {
        if (endsHereDocument(line, end, afterLoneCR, syntax)) {
            m_hereDocument.reset();
            if (!m_pending.isEmpty())
                m_hereDocument = m_pending.takeFirst();
        }
        return;
    }
    const StringRules rules = syntax.strings;
    qsizetype i = from;
    while (true) {
        if (m_quote != 0) {
            const qsizetype end = closingEnd(line, i, m_quote, rules);
            if (end < 0) {
                // "…" and '…' of Python and C end with their line unless a backslash continues it.
                if (m_quoteEndsWithLine && !endsEscaped(line))
                    m_quote = 0;
                break;
            }
            m_quote = 0;
            i = end;
            continue;
        }
        if (i >= line.size() || opensCommentAt(line, i, syntax))
            break;
        const QByteArrayView rest = line.sliced(i);
        const char c = line[i];
        if (syntax.slashBlock && rest.startsWith("/*")) {
            // A block opened after code is not carried on (see the comment walk).
            const qsizetype end = line.indexOf("*/", i + 2);
            if (end < 0)
                break;
            i = end + 2;
            continue;
        }
        if ((rules == StringRules::python || rules == StringRules::cLike)
            && (rest.startsWith("\"\"\"") || (rules == StringRules::python && rest.startsWith("'''")))) {
            m_quote = c == '"' ? 'D' : 'S';
            m_quoteEndsWithLine = false;
            i += 3;
            continue;
        }
        const bool shellLike = rules == StringRules::shell || rules == StringRules::script;
        if (rules == StringRules::powerShell && (rest.startsWith("@\"") || rest.startsWith("@'"))
            && line.sliced(i + 2).trimmed().isEmpty()) {
            // A here-string: it ends at a line that begins with its closer.
            m_pending.append({ QByteArray(1, rest[1]) + '@', false, true });
            break;
        }
        if (c == '"' || c == '\''
            || (c == '`' && rules != StringRules::python && rules != StringRules::powerShell)) {
            m_quote = rules == StringRules::shell && c == '\'' && i > 0 && line[i - 1] == '$' ? 'a' : c;
            m_quoteEndsWithLine = (rules == StringRules::python || rules == StringRules::cLike) && c != '`';
            ++i;
            continue;
        }
        if ((shellLike && c == '\\') || (rules == StringRules::powerShell && c == '`')) {
            i += 2;
            continue;
        }
        if (shellLike && rest.startsWith("<<")) {
            i = hereDocumentAt(line, i, rules, !syntax.loneCrEndsLines && end == LineEnd::loneCr);
            continue;
        }
        if (rules == StringRules::cLike && c == '/' && mayStartRegex(line, i, from)) {
            i = regexEnd(line, i);
            continue;
        }
        ++i;
    }
    if (m_quote == 0 && !m_pending.isEmpty())
        m_hereDocument = m_pending.takeFirst();
}
