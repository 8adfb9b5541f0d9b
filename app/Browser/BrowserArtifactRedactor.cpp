#include "Browser/BrowserArtifactRedactor.h"

#include "Browser/SecretInputRedactor.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <gumbo.h>

#include <string>
#include <string_view>
#include <vector>

namespace BrowserArtifactRedactor {
namespace {

constexpr int kUrlLimit = 2000;

struct Mask
{
    QRegularExpression pattern;
    QString replacement;
};

const std::vector<Mask> &masks()
{
    using O = QRegularExpression;
    static const std::vector<Mask> list {
        // Credentials inside an address go first, before the e-mail mask eats half of them.
        { O(QStringLiteral(R"(\b([a-z][a-z0-9+.-]*://)[^/\s:@]+(?::[^/\s@]*)?@)"),
            O::CaseInsensitiveOption | O::UseUnicodePropertiesOption),
          QStringLiteral("\\1[REDACTED]@") },
        { O(QStringLiteral(R"([A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,})"),
            O::CaseInsensitiveOption | O::UseUnicodePropertiesOption),
          QStringLiteral("[REDACTED_EMAIL]") },
        { O(QStringLiteral(R"(\b(?:\d[ -]*?){13,19}\b)"), O::UseUnicodePropertiesOption),
          QStringLiteral("[REDACTED_CARD]") },
        { O(QStringLiteral(R"((?i)(token|secret|password|authorization|auth)[=:]["']?[^"'\s&<>]+)"),
            O::UseUnicodePropertiesOption),
          QStringLiteral("\\1=[REDACTED]") },
        // Secrets that the three masks above let through. Only a header's value is
        // masked, the text after it on the line stays: an optional scheme, then the
        // credentials (with Digest-style ", name=value" parameters)...
        { O(QStringLiteral(
                R"(\b(proxy-authorization|authorization)([ \t]*[:=][ \t]*)(?:(?:basic|bearer|digest|negotiate|ntlm|token|hoba|mutual|oauth|apikey|aws4-hmac-sha256)[ \t]+)?(?:[^\s"',]|"[^"\r\n]*")+(?:,[ \t]*[\w-]+=(?:"[^"\r\n]*"|[^\s,"']*))*)"),
            O::CaseInsensitiveOption | O::UseUnicodePropertiesOption),
          QStringLiteral("\\1\\2[REDACTED]") },
        // ...a cookie list up to the first blank after a pair...
        { O(QStringLiteral(R"(\b(set-cookie|cookie)([ \t]*[:=][ \t]*)[^\s;"']+(?:;[ \t]*[^\s;"']+)*;?)"),
            O::CaseInsensitiveOption | O::UseUnicodePropertiesOption),
          QStringLiteral("\\1\\2[REDACTED]") },
        // ...and a single key.
        { O(QStringLiteral(R"(\b(x-api-key)([ \t]*[:=][ \t]*)[^\s"',;]+)"),
            O::CaseInsensitiveOption | O::UseUnicodePropertiesOption),
          QStringLiteral("\\1\\2[REDACTED]") },
        { O(QStringLiteral(R"(\b(bearer)\s+[A-Za-z0-9._~+/=-]{8,})"),
            O::CaseInsensitiveOption | O::UseUnicodePropertiesOption),
          QStringLiteral("\\1 [REDACTED]") },
        { O(QStringLiteral(R"((api[_-]?key|access[_-]?key|client[_-]?id)[=:]["']?[^"'\s&<>]+)"),
            O::CaseInsensitiveOption | O::UseUnicodePropertiesOption),
          QStringLiteral("\\1=[REDACTED]") },
        { O(QStringLiteral(R"(\b(?:sk-[A-Za-z0-9_-]{20,}|sk_(?:live|test)_[A-Za-z0-9]{16,}|gh[pousr]_[A-Za-z0-9]{30,}|github_pat_[A-Za-z0-9_]{30,}|xox[abprs]-[A-Za-z0-9-]{10,}|AKIA[0-9A-Z]{16}|AIza[0-9A-Za-z_-]{35})\b)")),
          QStringLiteral("[REDACTED_KEY]") },
    };
    return list;
}

// Removes "?query" and "#fragment" and the user information of the authority,
// keeping the rest exactly as written.
QString stripAddress(const QString &text)
{
    QString result = text;
    const int cut = [&] {
        const int query = result.indexOf(QLatin1Char('?'));
        const int fragment = result.indexOf(QLatin1Char('#'));
        if (query < 0)
            return fragment;
        if (fragment < 0)
            return query;
        return std::min(query, fragment);
    }();
    if (cut >= 0)
        result.truncate(cut);
    const int schemeEnd = result.indexOf(QStringLiteral("://"));
    if (schemeEnd >= 0) {
        const int authorityStart = schemeEnd + 3;
        int authorityEnd = result.indexOf(QLatin1Char('/'), authorityStart);
        if (authorityEnd < 0)
            authorityEnd = result.size();
        const int at = result.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
        if (at >= authorityStart)
            result.remove(authorityStart, at + 1 - authorityStart);
    }
    return result;
}

} // namespace

QString truncateToCharacters(const QString &text, int limit)
{
    if (limit <= 0)
        return {};
    if (text.size() <= limit)
        return text; // never more clusters than UTF-16 units
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++count == limit)
            return text.left(finder.position());
    }
    return text;
}

namespace {

QString scrubbed(const QString &text)
{
    QString result = SecretInputRedactor::redact(text);
    for (const Mask &mask : masks())
        result.replace(mask.pattern, mask.replacement);
    return result;
}

// How far past the kept part a window's end must stay: nothing the scrubbing
// changes near a cut (a tag cut in half, a secret cut short) reaches back
// this far into what is kept.
constexpr qsizetype kWindowMargin = 4096;

} // namespace

std::optional<QString> sanitizeText(const std::optional<QString> &text, int limit)
{
    if (!text)
        return std::nullopt;
    limit = std::max(limit, 0);
    // Only the first `limit` characters are kept: a text far longer (a 16 MiB
    // pin keeps 40,000) is scrubbed in a window at its start, widened until
    // the kept part ends well before the window does, instead of whole. The
    // scrubbing of a few times the kept size bounds the memory a large pin
    // costs. Secret fields' values go before the cut, which could leave half a tag.
    for (qsizetype window = qsizetype(limit) + 2 * kWindowMargin; window < text->size(); window *= 2) {
        const QString part = scrubbed(text->left(window));
        QString kept = truncateToCharacters(part, limit);
        if (kept.size() + kWindowMargin <= part.size())
            return kept;
    }
    return truncateToCharacters(scrubbed(*text), limit);
}

namespace {

// Elements whose content a browser never shows as text.
bool showsNoText(const GumboElement &element)
{
    switch (element.tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_TITLE:
        return true;
    default:
        return false;
    }
}

// Elements that start a line of their own in the text.
bool startsALine(const GumboElement &element)
{
    switch (element.tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_LABEL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QString> visibleTextOf(const std::optional<QString> &redactedHtml, int limit)
{
    if (!redactedHtml)
        return std::nullopt;
    const std::string buffer = redactedHtml->toStdString();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput *output = gumbo_parse_with_options(&options, buffer.data(), buffer.size());
    if (!output)
        return QString();
    // Text in document order, each line's blanks run into one.
    std::string text;
    std::vector<const GumboNode *> nodes { output->document };
    const auto newLine = [&] {
        if (!text.empty() && text.back() != '\n')
            text += '\n';
    };
    while (!nodes.empty()) {
        const GumboNode *node = nodes.back();
        nodes.pop_back();
        if (!node) {
            newLine();
            continue;
        }
        const GumboVector *children = nullptr;
        switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
            children = &node->v.document.children;
            break;
        case GUMBO_NODE_ELEMENT:
            if (showsNoText(node->v.element))
                break;
            if (startsALine(node->v.element)) {
                newLine();
                nodes.push_back(nullptr); // the line ends after it too
            }
            children = &node->v.element.children;
            break;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            for (const char *c = node->v.text.text; c && *c; ++c) {
                const bool blank = *c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '\f';
                if (!blank)
                    text += *c;
                else if (!text.empty() && text.back() != ' ' && text.back() != '\n')
                    text += ' ';
            }
            break;
        default:
            break;
        }
        if (children) {
            for (unsigned i = children->length; i > 0; --i)
                nodes.push_back(static_cast<const GumboNode *>(children->data[i - 1]));
        }
        if (text.size() > size_t(limit) * 4 + 4096)
            break;
    }
    gumbo_destroy_output(&options, output);
    QStringList lines;
    for (const QString &line : QString::fromStdString(text).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    // What the markup's references spelled is text now: scrubbed again as text.
    return sanitizeText(lines.join(QLatin1Char('\n')), limit);
}

std::optional<QString> sanitizeURL(const std::optional<QString> &url)
{
    if (!url || url->isEmpty())
        return url;
    const QUrl parsed(*url, QUrl::StrictMode);
    if (!parsed.isValid())
        return sanitizeText(url, kUrlLimit);
    return sanitizeText(stripAddress(*url), kUrlLimit);
}

QMap<QString, QString> sanitizeStyles(const QMap<QString, QString> &styles)
{
    QMap<QString, QString> result;
    for (auto it = styles.constBegin(); it != styles.constEnd(); ++it)
        result.insert(*sanitizeText(it.key(), 100), *sanitizeText(it.value(), 500));
    return result;
}

BrowserPin sanitize(const BrowserPin &pin, const QString &jsonPath)
{
    BrowserPin result = pin;
    result.url = sanitizeURL(pin.url);
    result.title = sanitizeText(pin.title, 500);
    result.tagName = sanitizeText(pin.tagName, 100);
    result.selector = sanitizeText(pin.selector, 1000);
    result.role = sanitizeText(pin.role, 100);
    result.ariaName = sanitizeText(pin.ariaName, 500);
    result.colorScheme = sanitizeText(pin.colorScheme, 40);
    result.outerHTML = sanitizeText(pin.outerHTML, 40000);
    // Never as the page gave it: its text is read from the redacted markup.
    result.visibleText = pin.visibleText ? visibleTextOf(result.outerHTML, 8000) : std::nullopt;
    result.computedStyles = sanitizeStyles(pin.computedStyles);
    result.jsonPath = jsonPath;
    return result;
}

} // namespace BrowserArtifactRedactor
