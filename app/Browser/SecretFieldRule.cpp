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

QString cssSelector()
{
    QStringList selectors;
    for (const QString &type : secretTypes())
        selectors << QStringLiteral("input[type~=\"%1\" i]").arg(type);
    // Any element asked for a secret holds one: an input, a text area, a
    // select's chosen option, an editable element.
    for (const QString &token : secretAutocompleteTokens())
        selectors << QStringLiteral("[autocomplete~=\"%1\" i]").arg(token);
    return selectors.join(QStringLiteral(", "));
}

} // namespace SecretFieldRule
