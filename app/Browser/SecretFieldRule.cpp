#include "Browser/SecretFieldRule.h"

namespace SecretFieldRule {
namespace {

bool isAsciiBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

QChar asciiLower(QChar c)
{
    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
}

bool equalsAsciiCaseless(QStringView word, const QString &keyword)
{
    if (word.size() != keyword.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (asciiLower(word[i]) != keyword[i])
            return false;
    }
    return true;
}

// Whether one of the blank-separated words of value is one of the keywords
// (written in lower case), as CSS's [attr~="word" i] decides it.
bool hasWord(QStringView value, const QStringList &keywords)
{
    qsizetype at = 0;
    while (at < value.size()) {
        while (at < value.size() && isAsciiBlank(value[at]))
            ++at;
        const qsizetype start = at;
        while (at < value.size() && !isAsciiBlank(value[at]))
            ++at;
        if (at == start)
            break;
        const QStringView word = value.mid(start, at - start);
        for (const QString &keyword : keywords) {
            if (equalsAsciiCaseless(word, keyword))
                return true;
        }
    }
    return false;
}

} // namespace

const QStringList &secretTypes()
{
    static const QStringList types { QStringLiteral("password") };
    return types;
}

const QStringList &secretAutocompleteTokens()
{
    static const QStringList tokens { QStringLiteral("current-password"), QStringLiteral("new-password"),
        QStringLiteral("one-time-code"), QStringLiteral("cc-number"), QStringLiteral("cc-csc"),
        QStringLiteral("cc-exp"), QStringLiteral("cc-exp-month"), QStringLiteral("cc-exp-year") };
    return tokens;
}

bool isSecretType(QStringView typeValue)
{
    return hasWord(typeValue, secretTypes());
}

bool isSecretAutocomplete(QStringView autocompleteValue)
{
    return hasWord(autocompleteValue, secretAutocompleteTokens());
}

bool holdsSecret(QStringView localName, QStringView typeValue, QStringView autocompleteValue)
{
    return (localName == u"input" && isSecretType(typeValue)) || isSecretAutocomplete(autocompleteValue);
}

bool isSecretStyle(QStringView styleValue)
{
    QString style = styleValue.toString();
    for (QChar &c : style)
        c = asciiLower(c);
    if (style.contains(u'\\'))
        return true;
    // Comments go first: one may stand inside a declaration.
    for (qsizetype open = style.indexOf(u"/*"); open >= 0; open = style.indexOf(u"/*", open)) {
        const qsizetype close = style.indexOf(u"*/", open + 2);
        style.replace(open, close < 0 ? style.size() - open : close + 2 - open, QStringLiteral(" "));
    }
    static const QString property = QStringLiteral("text-security");
    for (qsizetype at = style.indexOf(property); at >= 0; at = style.indexOf(property, at + 1)) {
        qsizetype after = at + property.size();
        while (after < style.size() && isAsciiBlank(style[after]))
            ++after;
        if (after >= style.size() || style[after] != u':')
            continue;
        qsizetype end = style.indexOf(u';', after);
        if (end < 0)
            end = style.size();
        QString value = style.mid(after + 1, end - after - 1);
        value.remove(QStringLiteral("!important"));
        if (value.trimmed() != QLatin1String("none"))
            return true;
    }
    return false;
}

QString cssSelector()
{
    QStringList selectors;
    for (const QString &type : secretTypes())
        selectors << QStringLiteral("input[type~=\"%1\" i]").arg(type);
    // Any element asked for a secret holds one: an input, a text area, a
    // select's chosen option, an editable element.
    for (const QString &token : secretAutocompleteTokens())
        selectors << QStringLiteral("[autocomplete~=\"%1\" i]").arg(token);
    // Drawn as discs: every style attribute that names it (one that says
    // "none" too, which a selector cannot tell apart).
    selectors << QStringLiteral("[style*=\"text-security\" i]");
    return selectors.join(QStringLiteral(", "));
}

} // namespace SecretFieldRule
