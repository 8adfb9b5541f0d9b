#include "Browser/SecretInputRedactor.h"

#include <QRegularExpression>
#include <QStringList>

#include <cctype>

#include <algorithm>
#include <utility>
#include <vector>

namespace SecretInputRedactor {
namespace {

const QString kRedacted = QStringLiteral("[REDACTED]");

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

struct Attribute
{
    QString name; // ASCII-lowercased, as a browser compares it
    qsizetype valueStart = -1;
    qsizetype valueEnd = -1;
};

struct InputTag
{
    std::vector<Attribute> attributes;
    bool cutOff = false; // the text ended before the tag's ">"
};

// Reads the attributes of a start tag from just after its name.
InputTag readTag(const QString &html, qsizetype at)
{
    InputTag tag;
    const qsizetype size = html.size();
    const auto skipBlanks = [&] {
        while (at < size && isBlank(html[at]))
            ++at;
    };
    while (true) {
        while (at < size && (isBlank(html[at]) || html[at] == u'/'))
            ++at;
        if (at >= size) {
            tag.cutOff = true;
            return tag;
        }
        if (html[at] == u'>')
            return tag;
        // A name runs to a blank, "/", ">" or "="; an "=" in first place belongs to it.
        const qsizetype nameStart = at++;
        while (at < size && !isBlank(html[at]) && html[at] != u'/' && html[at] != u'>' && html[at] != u'=')
            ++at;
        Attribute attribute;
        attribute.name = html.mid(nameStart, at - nameStart).toLower();
        skipBlanks();
        if (at < size && html[at] == u'=') {
            ++at;
            skipBlanks();
            if (at >= size) {
                tag.cutOff = true;
                tag.attributes.push_back(attribute);
                return tag;
            }
            const QChar first = html[at];
            if (first == u'"' || first == u'\'') {
                attribute.valueStart = at + 1;
                const qsizetype close = html.indexOf(first, attribute.valueStart);
                attribute.valueEnd = close < 0 ? size : close;
                at = close < 0 ? size : close + 1;
                if (close < 0)
                    tag.cutOff = true;
            } else if (first != u'>') {
                attribute.valueStart = at;
                while (at < size && !isBlank(html[at]) && html[at] != u'>')
                    ++at;
                attribute.valueEnd = at;
            }
        }
        tag.attributes.push_back(attribute);
    }
}

// An attribute's value with numeric character references and the named blanks
// decoded, lowercased: enough to compare it with ASCII keywords.
QString decodedKeyword(const QString &html, const Attribute &attribute)
{
    if (attribute.valueStart < 0)
        return {};
    const QString raw = html.mid(attribute.valueStart, attribute.valueEnd - attribute.valueStart);
    QString text;
    for (qsizetype i = 0; i < raw.size();) {
        if (raw[i] != u'&') {
            text += raw[i++];
            continue;
        }
        const QString rest = raw.mid(i, 12).toLower();
        if (rest.startsWith(QLatin1String("&tab;"))) {
            text += u'\t';
            i += 5;
            continue;
        }
        if (rest.startsWith(QLatin1String("&newline;"))) {
            text += u'\n';
            i += 9;
            continue;
        }
        if (rest.startsWith(QLatin1String("&#"))) {
            qsizetype j = i + 2;
            const bool hex = j < raw.size() && (raw[j] == u'x' || raw[j] == u'X');
            if (hex)
                ++j;
            const qsizetype digitsStart = j;
            while (j < raw.size() && raw[j].unicode() < 128 && j - digitsStart < 8
                && (hex ? std::isxdigit(raw[j].unicode()) != 0 : std::isdigit(raw[j].unicode()) != 0))
                ++j;
            if (j > digitsStart) {
                bool ok = false;
                const uint code = raw.mid(digitsStart, j - digitsStart).toUInt(&ok, hex ? 16 : 10);
                if (ok && code > 0 && code < 0x110000) {
                    const char32_t character = code;
                    text += QString::fromUcs4(&character, 1);
                }
                if (j < raw.size() && raw[j] == u';')
                    ++j;
                i = j;
                continue;
            }
        }
        text += raw[i++];
    }
    return text.toLower();
}

bool namesSecret(const QString &html, const InputTag &tag)
{
    static const QStringList secretFills { QStringLiteral("current-password"), QStringLiteral("new-password"),
        QStringLiteral("one-time-code"), QStringLiteral("cc-number"), QStringLiteral("cc-csc") };
    if (tag.cutOff)
        return true;
    // Every type and autocomplete counts, also repeated ones a browser ignores:
    // another reader of the stored text may take the last one.
    for (const Attribute &attribute : tag.attributes) {
        if (attribute.name == QLatin1String("type")
            && decodedKeyword(html, attribute).trimmed() == QLatin1String("password"))
            return true;
        if (attribute.name == QLatin1String("autocomplete")) {
            const QStringList tokens
                = decodedKeyword(html, attribute)
                      .split(QRegularExpression(QStringLiteral("[ \\t\\n\\f\\r]+")), Qt::SkipEmptyParts);
            for (const QString &token : tokens)
                if (secretFills.contains(token))
                    return true;
        }
    }
    return false;
}

} // namespace

QString redact(const QString &html)
{
    static const QString opening = QStringLiteral("<input");
    if (!html.contains(opening, Qt::CaseInsensitive))
        return html;
    // Every "<input" is read on its own, even one inside another tag's
    // attribute or a script: a misread before it can never hide it.
    std::vector<std::pair<qsizetype, qsizetype>> secrets;
    for (qsizetype start = html.indexOf(opening, 0, Qt::CaseInsensitive); start >= 0;
         start = html.indexOf(opening, start + 1, Qt::CaseInsensitive)) {
        const qsizetype afterName = start + opening.size();
        if (afterName < html.size() && !isBlank(html[afterName]) && html[afterName] != u'/'
            && html[afterName] != u'>')
            continue; // another element, such as <input-group>
        const InputTag tag = readTag(html, afterName);
        if (!namesSecret(html, tag))
            continue;
        for (const Attribute &attribute : tag.attributes)
            if (attribute.name == QLatin1String("value") && attribute.valueEnd > attribute.valueStart)
                secrets.emplace_back(attribute.valueStart, attribute.valueEnd);
    }
    if (secrets.empty())
        return html;
    std::sort(secrets.begin(), secrets.end());
    // Overlapping spans become one, so each secret is replaced once.
    std::vector<std::pair<qsizetype, qsizetype>> merged;
    for (const auto &span : secrets) {
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    QString result = html;
    for (auto it = merged.rbegin(); it != merged.rend(); ++it)
        result.replace(it->first, it->second - it->first, kRedacted);
    return result;
}

} // namespace SecretInputRedactor
