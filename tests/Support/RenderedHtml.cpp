#include "Support/RenderedHtml.h"

#include <QHash>
#include <QUrl>

namespace tandrel::test {
namespace {

struct Token
{
    bool tag = false;
    bool closing = false;
    QString name;
    QHash<QString, QString> attributes;
    QString text;
};

QString decoded(const QString &text)
{
    static const QHash<QString, QString> named { { QStringLiteral("amp"), QStringLiteral("&") },
        { QStringLiteral("lt"), QStringLiteral("<") }, { QStringLiteral("gt"), QStringLiteral(">") },
        { QStringLiteral("quot"), QStringLiteral("\"") }, { QStringLiteral("apos"), QStringLiteral("'") },
        { QStringLiteral("nbsp"), QString(QChar(0xA0)) } };
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype semicolon = text.at(i) == QLatin1Char('&') ? text.indexOf(QLatin1Char(';'), i) : -1;
        if (semicolon > i + 1 && semicolon - i < 12) {
            const QString name = text.mid(i + 1, semicolon - i - 1);
            bool ok = false;
            char32_t code = 0;
            if (name.startsWith(QLatin1String("#x")) || name.startsWith(QLatin1String("#X")))
                code = name.mid(2).toUInt(&ok, 16);
            else if (name.startsWith(QLatin1Char('#')))
                code = name.mid(1).toUInt(&ok, 10);
            if (ok) {
                out += QString::fromUcs4(&code, 1);
                i = semicolon + 1;
                continue;
            }
            if (named.contains(name)) {
                out += named.value(name);
                i = semicolon + 1;
                continue;
            }
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

// The end of a tag that opens at i, quoted attribute values skipped.
qsizetype tagEnd(const QString &html, qsizetype i)
{
    QChar quote;
    for (; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            return i;
        }
    }
    return html.size() - 1;
}

Token parsedTag(const QString &inside)
{
    Token token;
    token.tag = true;
    qsizetype i = 0;
    if (inside.startsWith(QLatin1Char('/'))) {
        token.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < inside.size() && (inside.at(i).isLetterOrNumber() || inside.at(i) == QLatin1Char('-')))
        ++i;
    token.name = inside.mid(nameStart, i - nameStart).toLower();
    while (i < inside.size()) {
        while (i < inside.size() && (inside.at(i).isSpace() || inside.at(i) == QLatin1Char('/')))
            ++i;
        const qsizetype keyStart = i;
        while (i < inside.size() && !inside.at(i).isSpace() && inside.at(i) != QLatin1Char('=')
            && inside.at(i) != QLatin1Char('/'))
            ++i;
        const QString key = inside.mid(keyStart, i - keyStart).toLower();
        QString value;
        if (i < inside.size() && inside.at(i) == QLatin1Char('=')) {
            ++i;
            if (i < inside.size()
                && (inside.at(i) == QLatin1Char('"') || inside.at(i) == QLatin1Char('\''))) {
                const QChar quote = inside.at(i);
                const qsizetype close = inside.indexOf(quote, i + 1);
                const qsizetype end = close < 0 ? inside.size() : close;
                value = inside.mid(i + 1, end - i - 1);
                i = end + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < inside.size() && !inside.at(i).isSpace())
                    ++i;
                value = inside.mid(valueStart, i - valueStart);
            }
        }
        if (!key.isEmpty())
            token.attributes.insert(key, decoded(value));
    }
    return token;
}

QList<Token> tokens(const QString &html)
{
    QList<Token> out;
    qsizetype i = 0;
    while (i < html.size()) {
        if (html.at(i) == QLatin1Char('<') && html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), i + 4);
            Token comment;
            comment.tag = true;
            comment.name = QStringLiteral("!--");
            out << comment;
            i = close < 0 ? html.size() : close + 3;
        } else if (html.at(i) == QLatin1Char('<') && i + 1 < html.size()
            && (html.at(i + 1).isLetter() || html.at(i + 1) == QLatin1Char('/')
                || html.at(i + 1) == QLatin1Char('!') || html.at(i + 1) == QLatin1Char('?'))) {
            const qsizetype end = tagEnd(html, i + 1);
            out << parsedTag(html.mid(i + 1, end - i - 1));
            i = end + 1;
        } else {
            qsizetype end = html.indexOf(QLatin1Char('<'), i + 1);
            if (end < 0)
                end = html.size();
            Token text;
            text.text = decoded(html.mid(i, end - i));
            out << text;
            i = end;
        }
    }
    return out;
}

QString percentDecoded(const QString &text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

} // namespace

RenderedHtml RenderedHtml::read(const QString &html)
{
    const QList<Token> all = tokens(html);
    RenderedHtml page;
    QString text;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Token &token = all.at(i);
        if (!token.tag) {
            text += token.text;
            continue;
        }
        if (token.name == QLatin1String("a") && !token.closing) {
            Link link { token.attributes.value(QStringLiteral("href")), QString() };
            qsizetype close = i + 1;
            while (close < all.size() && !(all.at(close).tag && all.at(close).name == QLatin1String("a")))
                link.text += all.at(close++).text;
            page.links << link;
            if (linksToItself(link)) {
                // The link's own tags go; what it holds stays.
                for (qsizetype k = i + 1; k < close; ++k) {
                    if (all.at(k).tag)
                        page.elements
                            << (all.at(k).closing ? QStringLiteral("/") : QString()) + all.at(k).name;
                    else
                        text += all.at(k).text;
                }
                i = close < all.size() && all.at(close).closing ? close : close - 1;
                continue;
            }
            page.elements << QStringLiteral("a href=") + link.href;
            continue;
        }
        QString element = (token.closing ? QStringLiteral("/") : QString()) + token.name;
        if (token.name == QLatin1String("img"))
            element += QStringLiteral(" src=") + token.attributes.value(QStringLiteral("src"));
        page.elements << element;
    }
    page.text = simplified(text);
    return page;
}

bool RenderedHtml::linksToItself(const Link &link)
{
    const QString href = percentDecoded(link.href);
    const QString text = percentDecoded(link.text);
    return !text.isEmpty()
        && (href == text || href == QStringLiteral("mailto:") + text
            || href == QStringLiteral("http://") + text);
}

QString RenderedHtml::simplified(const QString &text)
{
    return text.simplified();
}

} // namespace tandrel::test
