#include "Documents/DocumentText.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>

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

QString escapedProse(const QString &line)
{
    QString out;
    out.reserve(line.size() + 8);
    for (const QChar c : line) {
        switch (c.unicode()) {
        case '\\':
        case '[':
        case ']':
        case '(':
        case ')':
        case '`':
        case '<':
        case '>':
            out += QLatin1Char('\\');
            break;
        default:
            break;
        }
        out += c;
    }
    return out;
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
        // backslash does not escape it there.
        if (line.contains(QLatin1Char('`')))
            return escapedProse(line);
        return QLatin1Char('`') + line + QLatin1Char('`');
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
