#include "UI/Library/InlineMarkdown.h"

#include <QUrl>

namespace InlineMarkdown {

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber();
}

// Only these schemes become links; anything else is shown as typed.
bool isSafeLink(const QString &target)
{
    const QUrl url(target);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto");
}

QString convert(const QString &text);

// The closing delimiter for an opening one at `from`, on the same line; -1 when none.
qsizetype findClosing(const QString &text, qsizetype from, const QString &delimiter)
{
    qsizetype at = from;
    while (at < text.size()) {
        const qsizetype found = text.indexOf(delimiter, at);
        if (found < 0)
            return -1;
        if (text.mid(from, found - from).contains(QLatin1Char('\n')))
            return -1;
        // A closing mark follows text, not a blank; an escaped mark does not close.
        if (found > from && !text.at(found - 1).isSpace() && text.at(found - 1) != QLatin1Char('\\'))
            return found;
        at = found + 1;
    }
    return -1;
}

bool tryEmphasis(const QString &text, qsizetype &i, QString &out)
{
    const QChar mark = text.at(i);
    if (mark != QLatin1Char('*') && mark != QLatin1Char('_'))
        return false;
    const bool strong = i + 1 < text.size() && text.at(i + 1) == mark;
    const QString delimiter = strong ? QString(2, mark) : QString(mark);
    const qsizetype start = i + delimiter.size();
    if (start >= text.size() || text.at(start).isSpace())
        return false;
    // snake_case words keep their underscores.
    if (mark == QLatin1Char('_') && i > 0 && isWordCharacter(text.at(i - 1)))
        return false;
    const qsizetype close = findClosing(text, start, delimiter);
    if (close < 0)
        return false;
    if (mark == QLatin1Char('_') && close + delimiter.size() < text.size()
        && isWordCharacter(text.at(close + delimiter.size())))
        return false;
    const QString inner = convert(text.mid(start, close - start));
    out += strong ? QStringLiteral("<b>") + inner + QStringLiteral("</b>")
                  : QStringLiteral("<i>") + inner + QStringLiteral("</i>");
    i = close + delimiter.size();
    return true;
}

bool tryCode(const QString &text, qsizetype &i, QString &out)
{
    if (text.at(i) != QLatin1Char('`'))
        return false;
    const qsizetype close = text.indexOf(QLatin1Char('`'), i + 1);
    if (close < 0 || close == i + 1 || text.mid(i + 1, close - i - 1).contains(QLatin1Char('\n')))
        return false;
    out += QStringLiteral("<code>") + text.mid(i + 1, close - i - 1).toHtmlEscaped()
        + QStringLiteral("</code>");
    i = close + 1;
    return true;
}

bool isAsciiPunctuation(QChar c)
{
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

// The target of a link whose "(" stands before from, its backslash escapes
// resolved, and the position of its closing ")"; -1 when the line has none.
qsizetype linkTargetEnd(const QString &text, qsizetype from, QString &target)
{
    int depth = 0;
    for (qsizetype at = from; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('\n'))
            return -1;
        if (c == QLatin1Char('\\') && at + 1 < text.size() && isAsciiPunctuation(text.at(at + 1))) {
            target += text.at(++at);
        } else if (c == QLatin1Char('(')) {
            ++depth;
            target += c;
        } else if (c == QLatin1Char(')')) {
            if (depth-- == 0)
                return at;
            target += c;
        } else {
            target += c;
        }
    }
    return -1;
}

bool tryLink(const QString &text, qsizetype &i, QString &out)
{
    if (text.at(i) != QLatin1Char('['))
        return false;
    const qsizetype labelEnd = text.indexOf(QStringLiteral("]("), i + 1);
    if (labelEnd < 0)
        return false;
    QString target;
    const qsizetype targetEnd = linkTargetEnd(text, labelEnd + 2, target);
    if (targetEnd < 0)
        return false;
    const QString label = text.mid(i + 1, labelEnd - i - 1);
    target = target.trimmed();
    if (label.contains(QLatin1Char('\n')) || !isSafeLink(target))
        return false;
    out += QStringLiteral("<a href=\"") + target.toHtmlEscaped() + QStringLiteral("\">") + convert(label)
        + QStringLiteral("</a>");
    i = targetEnd + 1;
    return true;
}

QString convert(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // Any ASCII punctuation may be escaped: documents escape @ | ~ : . & and more.
        if (c == QLatin1Char('\\') && i + 1 < text.size() && isAsciiPunctuation(text.at(i + 1))) {
            out += QString(text.at(i + 1)).toHtmlEscaped();
            i += 2;
            continue;
        }
        if (tryCode(text, i, out) || tryLink(text, i, out) || tryEmphasis(text, i, out))
            continue;
        out += QString(c).toHtmlEscaped();
        ++i;
    }
    return out;
}

} // namespace

QString toHtml(const QString &markdown)
{
    return QStringLiteral("<div style=\"white-space: pre-wrap\">") + convert(markdown)
        + QStringLiteral("</div>");
}

} // namespace InlineMarkdown
