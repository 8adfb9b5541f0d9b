#include "Documents/DocumentText.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>

namespace DocumentText {

QString leadingCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

namespace {

// Every character a Markdown reader (or a Qt text document) takes as the end of a line.
QString oneLine(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\r\u2028\u2029\u0085\v\f]"));
    QString line = text;
    line.replace(breaks, QStringLiteral(" "));
    return line;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Characters that open or close inline syntax wherever they stand: escapes,
// code spans, emphasis and strikethrough, links and images, HTML and
// autolinks, headings' closing hashes, table cells.
bool alwaysEscaped(QChar c)
{
    switch (c.unicode()) {
    case '\\':
    case '`':
    case '*':
    case '_':
    case '~':
    case '[':
    case ']':
    case '(':
    case ')':
    case '<':
    case '>':
    case '#':
    case '|':
    case '@':
        return true;
    default:
        return false;
    }
}

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// A character an e-mail address's local part may end with: GitHub's reader
// links such an address from the text it shows, escapes and references resolved.
bool endsLocalPart(QChar c)
{
    return isAsciiLetterOrDigit(c) || c == QLatin1Char('.') || c == QLatin1Char('+') || c == QLatin1Char('-')
        || c == QLatin1Char('_');
}

// Whether position i starts a bare "www." that GitHub's autolinking would take.
bool startsBareWww(const QString &line, qsizetype i)
{
    if (i > 0 && (isAsciiLetterOrDigit(line.at(i - 1)) || line.at(i - 1) == QLatin1Char('.')))
        return false;
    return line.mid(i, 4).compare(QLatin1String("www."), Qt::CaseInsensitive) == 0;
}

// How many characters at the start of the line could open a block (list item,
// setext underline, ordered list number) when the document starts a block with it.
qsizetype blockMarkerEnd(const QString &line)
{
    if (line.isEmpty())
        return -1;
    const QChar first = line.at(0);
    if (first == QLatin1Char('-') || first == QLatin1Char('+') || first == QLatin1Char('='))
        return 0;
    qsizetype digits = 0;
    while (
        digits < line.size() && digits < 10 && line.at(digits).isDigit() && line.at(digits).unicode() < 128)
        ++digits;
    if (digits > 0 && digits < line.size() && line.at(digits) == QLatin1Char('.'))
        return digits;
    return -1;
}

QString escapedProse(const QString &text)
{
    // Leading blanks would indent a block into code, trailing ones break the line.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    const QString line = text.mid(begin, end - begin);
    const qsizetype marker = blockMarkerEnd(line);

    QString out;
    out.reserve(line.size() + 16);
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        const QChar next = i + 1 < line.size() ? line.at(i + 1) : QChar();
        const bool escape = alwaysEscaped(c)
            || i == marker
            // An entity or character reference would show as another character.
            || (c == QLatin1Char('&') && (isAsciiLetterOrDigit(next) || next == QLatin1Char('#')))
            // Bare addresses that GitHub's dialect turns into links: scheme:// and www.
            || (c == QLatin1Char(':') && next == QLatin1Char('/'))
            || (c == QLatin1Char('.') && i >= 3 && startsBareWww(line, i - 3));
        // A backslash does not keep GitHub's reader from linking an e-mail
        // address; a word joiner between the address's parts does, and shows nothing.
        if (c == QLatin1Char('@') && i > 0 && endsLocalPart(line.at(i - 1)))
            out += QChar(0x2060);
        if (escape)
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QSet<qsizetype> backtickRuns(const QString &text)
{
    QSet<qsizetype> runs;
    qsizetype run = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('`')) {
            ++run;
        } else if (run > 0) {
            runs.insert(run);
            run = 0;
        }
    }
    if (run > 0)
        runs.insert(run);
    return runs;
}

QString codeSpanDelimiter(const QString &text)
{
    const QSet<qsizetype> runs = backtickRuns(text);
    qsizetype length = 1;
    while (runs.contains(length))
        ++length;
    return QString(length, QLatin1Char('`'));
}

// A fence no line of the text can close: longer than any run of backticks in it.
QString fenceFor(const QString &text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return QString(std::max<qsizetype>(3, longest + 1), QLatin1Char('`'));
}

} // namespace

QString inertMarkdown(const QString &text, MarkdownPlace place)
{
    switch (place) {
    case MarkdownPlace::prose:
        return escapedProse(oneLine(text));
    case MarkdownPlace::codeSpan: {
        const QString line = oneLine(text);
        if (line.isEmpty())
            return QString();
        // Inside a code span nothing is syntax but the backtick, and a
        // backslash does not escape it there: the span is delimited by a run
        // of backticks no run inside matches, padded when the text begins or
        // ends with one (a reader drops one blank at each end).
        const QString delimiter = codeSpanDelimiter(line);
        const bool pad = line.startsWith(QLatin1Char('`')) || line.endsWith(QLatin1Char('`'));
        const QString space = pad ? QStringLiteral(" ") : QString();
        return delimiter + space + line + space + delimiter;
    }
    case MarkdownPlace::codeBlock: {
        QString body = text;
        while (body.endsWith(QLatin1Char('\n')) || body.endsWith(QLatin1Char('\r')))
            body.chop(1);
        const QString fence = fenceFor(body);
        return fence + QStringLiteral("markdown\n") + body + QLatin1Char('\n') + fence;
    }
    case MarkdownPlace::linkTarget: {
        // Path characters stay readable; ( ) [ ] < > # ? %, spaces and breaks are encoded.
        const QByteArray encoded = QUrl::toPercentEncoding(text, QByteArrayLiteral("/!$&'*+,;=:@"));
        return QString::fromLatin1(encoded);
    }
    }
    return escapedProse(oneLine(text));
}

} // namespace DocumentText
