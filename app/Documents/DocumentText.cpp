#include "Documents/DocumentText.h"

#include "Documents/BareAddress.h"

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

// Whether position i starts a bare "www." that GitHub's autolinking would take.
bool startsBareWww(const QString &line, qsizetype i)
{
    if (i > 0 && (isAsciiLetterOrDigit(line.at(i - 1)) || line.at(i - 1) == QLatin1Char('.')))
        return false;
    return line.mid(i, 4).compare(QLatin1String("www."), Qt::CaseInsensitive) == 0;
}

// Whether the text's own emphasis and code spans stay Markdown.
enum class Formatting { escaped, kept };

bool isAsciiPunctuation(QChar c)
{
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

// Whether the line is a thematic break drawn with c: three or more of it, blanks between.
bool isThematicBreak(const QString &line, QChar c)
{
    qsizetype count = 0;
    for (const QChar d : line) {
        if (d == c)
            ++count;
        else if (!isBlank(d))
            return false;
    }
    return count >= 3;
}

// The position of the character that would open a block (list item, setext
// underline, ordered list number, thematic break) when the document starts a
// block with the line; -1 when none would.
qsizetype blockMarkerAt(const QString &line)
{
    if (line.isEmpty())
        return -1;
    const QChar first = line.at(0);
    if (first == QLatin1Char('-') || first == QLatin1Char('+') || first == QLatin1Char('='))
        return 0;
    if (first == QLatin1Char('*')
        && (line.size() == 1 || isBlank(line.at(1)) || isThematicBreak(line, first)))
        return 0;
    if (first == QLatin1Char('_') && isThematicBreak(line, first))
        return 0;
    qsizetype digits = 0;
    while (
        digits < line.size() && digits < 10 && line.at(digits).isDigit() && line.at(digits).unicode() < 128)
        ++digits;
    if (digits > 0 && digits < line.size() && line.at(digits) == QLatin1Char('.'))
        return digits;
    return -1;
}

// Appends line[i], escaped where it would start or end syntax.
void appendEscaped(QString &out, const QString &line, qsizetype i, bool blockMarker, Formatting formatting)
{
    const QChar c = line.at(i);
    const QChar next = i + 1 < line.size() ? line.at(i + 1) : QChar();
    const bool emphasis = c == QLatin1Char('*') || c == QLatin1Char('_');
    const bool escape = (alwaysEscaped(c) && !(emphasis && formatting == Formatting::kept))
        || blockMarker
        // An entity or character reference would show as another character.
        || (c == QLatin1Char('&') && (isAsciiLetterOrDigit(next) || next == QLatin1Char('#')))
        // What is left of an address a reader could still link: scheme:// and www.
        || (c == QLatin1Char(':') && next == QLatin1Char('/'))
        || (c == QLatin1Char('.') && i >= 3 && startsBareWww(line, i - 3));
    if (escape)
        out += QLatin1Char('\\');
    out += c;
}

// An address written as a link to itself: every reader then shows the same
// link with the address as its text, where some would link it their own way
// (GitHub takes escapes into the address, markdown-it shows it decoded).
QString selfLink(const QString &line, const BareAddress &address)
{
    const QString text = line.mid(address.start, address.length);
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i)
        appendEscaped(label, text, i, false, Formatting::escaped);
    QString target;
    for (const QChar c : address.target) {
        // Escapes, references, parentheses and table cells would change the target.
        if (QStringView(u"\\&()<>|").contains(c))
            target += QLatin1Char('\\');
        target += c;
    }
    return QLatin1Char('[') + label + QStringLiteral("](") + target + QLatin1Char(')');
}

// The position of the run of backticks that closes the one of length run
// opening at open; -1 when none does.
qsizetype codeSpanClose(const QString &line, qsizetype open, qsizetype run)
{
    qsizetype i = open + run;
    while (i < line.size()) {
        if (line.at(i) != QLatin1Char('`')) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < line.size() && line.at(end) == QLatin1Char('`'))
            ++end;
        if (end - i == run)
            return i;
        i = end;
    }
    return -1;
}

QString escapedLine(const QString &text, Formatting formatting)
{
    // Leading blanks would indent a block into code, trailing ones break the line.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    const QString line = text.mid(begin, end - begin);
    const qsizetype marker = blockMarkerAt(line);
    const QList<BareAddress> addresses = BareAddress::findAll(line);
    qsizetype nextAddress = 0;

    QString out;
    out.reserve(line.size() + 16);
    qsizetype i = 0;
    while (i < line.size()) {
        while (nextAddress < addresses.size() && addresses.at(nextAddress).start < i)
            ++nextAddress;
        if (nextAddress < addresses.size() && addresses.at(nextAddress).start == i) {
            const BareAddress &address = addresses.at(nextAddress);
            out += selfLink(line, address);
            i += address.length;
            continue;
        }
        const QChar c = line.at(i);
        if (formatting == Formatting::kept) {
            // The writer's own escapes stay as written.
            if (c == QLatin1Char('\\') && i + 1 < line.size() && isAsciiPunctuation(line.at(i + 1))) {
                out += QStringView(line).mid(i, 2);
                i += 2;
                continue;
            }
            if (c == QLatin1Char('`')) {
                qsizetype run = 1;
                while (i + run < line.size() && line.at(i + run) == QLatin1Char('`'))
                    ++run;
                const qsizetype close = codeSpanClose(line, i, run);
                if (close >= 0) {
                    out += QStringView(line).mid(i, close + run - i);
                    i = close + run;
                } else {
                    // Backticks the line does not close could pair with a later line's.
                    for (qsizetype k = 0; k < run; ++k)
                        out += QStringLiteral("\\`");
                    i += run;
                }
                continue;
            }
        }
        appendEscaped(out, line, i, i == marker, formatting);
        ++i;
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
        return escapedLine(oneLine(text), Formatting::escaped);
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
    return escapedLine(oneLine(text), Formatting::escaped);
}

QString inertMarkdownKeepingFormatting(const QString &text)
{
    return escapedLine(oneLine(text), Formatting::kept);
}

} // namespace DocumentText
