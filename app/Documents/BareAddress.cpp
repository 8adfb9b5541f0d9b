#include "Documents/BareAddress.h"

#include <QStringView>

#include <optional>

namespace {

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool startsWithAt(const QString &line, qsizetype at, QLatin1StringView word)
{
    return QStringView(line).mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// A scheme or "www." counts only at the start of a word.
bool startsWord(const QString &line, qsizetype at)
{
    if (at == 0)
        return true;
    const QChar before = line.at(at - 1);
    return !before.isLetterOrNumber() && before != QLatin1Char('.') && before != QLatin1Char('-')
        && before != QLatin1Char('_') && before != QLatin1Char('@');
}

// A web address runs to a blank or an angle bracket; a backtick would start code.
qsizetype webAddressEnd(const QString &line, qsizetype from)
{
    while (from < line.size()) {
        const QChar c = line.at(from);
        if (c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('`'))
            break;
        ++from;
    }
    return from;
}

// GitHub leaves out of a link the punctuation that ends a sentence, a ")"
// that closes nothing inside the link, and an entity-like "&name;" at its end.
qsizetype withoutTrailingPunctuation(const QString &line, qsizetype start, qsizetype end)
{
    static constexpr QStringView trailing = u"?!.,:*_~'\"";
    qsizetype opened = 0;
    qsizetype closed = 0;
    for (qsizetype i = start; i < end; ++i) {
        opened += line.at(i) == QLatin1Char('(');
        closed += line.at(i) == QLatin1Char(')');
    }
    while (end > start) {
        const QChar last = line.at(end - 1);
        if (trailing.contains(last)) {
            --end;
        } else if (last == QLatin1Char(')') && closed > opened) {
            --closed;
            --end;
        } else if (last == QLatin1Char(';')) {
            qsizetype amp = end - 2;
            while (amp > start && isAsciiLetterOrDigit(line.at(amp)))
                --amp;
            if (amp < start || line.at(amp) != QLatin1Char('&') || amp == end - 2)
                break;
            end = amp;
        } else {
            break;
        }
    }
    return end;
}

// The end of a web address whose host starts at host; -1 when no host follows.
qsizetype webAddressAt(const QString &line, qsizetype start, qsizetype host)
{
    if (host >= line.size() || !line.at(host).isLetterOrNumber())
        return -1;
    const qsizetype end = withoutTrailingPunctuation(line, start, webAddressEnd(line, host));
    return end > host ? end : -1;
}

bool isLocalPartCharacter(QChar c)
{
    return isAsciiLetterOrDigit(c) || c == QLatin1Char('.') || c == QLatin1Char('+') || c == QLatin1Char('-')
        || c == QLatin1Char('_');
}

// The end of an e-mail address whose "@" stands at at: a domain of dotted
// labels that ends with a letter or digit; -1 when none follows.
qsizetype domainEnd(const QString &line, qsizetype at)
{
    qsizetype end = at + 1;
    while (end < line.size()
        && (isAsciiLetterOrDigit(line.at(end)) || line.at(end) == QLatin1Char('-')
            || line.at(end) == QLatin1Char('_') || line.at(end) == QLatin1Char('.')))
        ++end;
    // A dot ends the sentence; a "-" or "_" may close emphasis around the address.
    while (end > at + 1 && !isAsciiLetterOrDigit(line.at(end - 1)))
        --end;
    if (end == at + 1 || !isAsciiLetterOrDigit(line.at(at + 1)))
        return -1;
    if (!QStringView(line).mid(at + 1, end - at - 1).contains(QLatin1Char('.')))
        return -1;
    return end;
}

// A web address with its scheme, or one starting "www.", beginning at i.
std::optional<BareAddress> webAddressFrom(const QString &line, qsizetype i)
{
    if (!line.at(i).isLetter() || !startsWord(line, i))
        return std::nullopt;
    for (const QLatin1StringView scheme :
        { QLatin1StringView("https://"), QLatin1StringView("http://"), QLatin1StringView("ftp://") }) {
        if (!startsWithAt(line, i, scheme))
            continue;
        const qsizetype end = webAddressAt(line, i, i + scheme.size());
        if (end < 0)
            return std::nullopt;
        return BareAddress { i, end - i, line.mid(i, end - i) };
    }
    if (!startsWithAt(line, i, QLatin1StringView("www.")))
        return std::nullopt;
    const qsizetype end = webAddressAt(line, i, i + 4);
    if (end < 0)
        return std::nullopt;
    return BareAddress { i, end - i, QStringLiteral("http://") + line.mid(i, end - i) };
}

// An e-mail address whose local part begins at i (after any punctuation),
// with a "mailto:" before it that no address in found takes.
std::optional<BareAddress> mailAddressFrom(const QString &line, qsizetype i, const QList<BareAddress> &found)
{
    if (!isLocalPartCharacter(line.at(i)) || (i > 0 && isLocalPartCharacter(line.at(i - 1))))
        return std::nullopt;
    qsizetype at = i;
    while (at < line.size() && isLocalPartCharacter(line.at(at)))
        ++at;
    qsizetype start = i;
    // A name does not start with the punctuation before it.
    while (start < at && !isAsciiLetterOrDigit(line.at(start)))
        ++start;
    if (start == at || at == line.size() || line.at(at) != QLatin1Char('@'))
        return std::nullopt;
    const qsizetype end = domainEnd(line, at);
    if (end < 0)
        return std::nullopt;
    const qsizetype previousEnd = found.isEmpty() ? 0 : found.last().start + found.last().length;
    const qsizetype scheme = start - 7;
    if (start == i && scheme >= previousEnd && startsWithAt(line, scheme, QLatin1StringView("mailto:"))
        && startsWord(line, scheme))
        return BareAddress { scheme, end - scheme, line.mid(scheme, end - scheme) };
    return BareAddress { start, end - start, QStringLiteral("mailto:") + line.mid(start, end - start) };
}

} // namespace

QList<BareAddress> BareAddress::findAll(const QString &line)
{
    QList<BareAddress> found;
    qsizetype i = 0;
    while (i < line.size()) {
        auto address = webAddressFrom(line, i);
        if (!address)
            address = mailAddressFrom(line, i, found);
        if (!address) {
            ++i;
            continue;
        }
        found.append(*address);
        i = address->start + address->length;
    }
    return found;
}
