#include "Browser/CssDocumentReader.h"

#include "Browser/HtmlDataUrl.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

namespace {

// A style sheet that loads a style sheet that loads...: past this depth the
// answer is "draws markup", never "safe".
constexpr int kMaxDepth = 8;

bool isHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

std::uint32_t hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return std::uint32_t(c - '0');
    return std::uint32_t((c | 0x20) - 'a' + 10);
}

bool isCssBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

void appendUtf8(std::string &out, std::uint32_t code)
{
    // As the tokenizer does: zero, surrogates and values past Unicode read as U+FFFD.
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        code = 0xFFFD;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Reads the escape whose backslash stands at `at`; returns where it ends.
size_t readEscape(std::string_view css, size_t at, std::string &out)
{
    size_t i = at + 1;
    if (i >= css.size())
        return i; // a backslash at the end gives nothing (U+FFFD in an ident; no markup either way)
    if (isHex(css[i])) {
        std::uint32_t code = 0;
        size_t digits = 0;
        while (i < css.size() && digits < 6 && isHex(css[i])) {
            code = code * 16 + hexValue(css[i]);
            ++i;
            ++digits;
        }
        // One blank after the digits belongs to the escape ("\r\n" counts as one).
        if (i + 1 < css.size() && css[i] == '\r' && css[i + 1] == '\n')
            i += 2;
        else if (i < css.size() && isCssBlank(css[i]))
            ++i;
        appendUtf8(out, code);
        return i;
    }
    out += css[i];
    return i + 1;
}

bool endsWithUrlFunction(const std::string &text)
{
    if (text.size() < 3)
        return false;
    const std::string_view tail = std::string_view(text).substr(text.size() - 3);
    for (size_t i = 0; i < 3; ++i) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) != "url"[i])
            return false;
    }
    if (text.size() == 3)
        return true;
    // "url" the whole of its name: not the end of a longer name, a hash
    // ("#url(" is a hash and a bracket) or an at-keyword.
    const unsigned char before = static_cast<unsigned char>(text[text.size() - 4]);
    return !(std::isalnum(before) || before == '-' || before == '_' || before >= 0x80 || before == '#'
        || before == '@');
}

std::string lowered(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Families of types that are never read as text.
constexpr std::array<std::string_view, 4> kNeverText { "image/", "audio/", "video/", "font/" };

// Types an image or font is drawn from that never draw markup, whatever the
// bytes (a PNG's bytes may hold a "<"). SVG, text and unknown types are not.
bool neverDrawsMarkup(std::string_view essence)
{
    return HtmlDataUrl::isInert(essence) && essence != "text/plain" && essence != "text/css";
}

} // namespace

bool CssDocumentReader::drawsMarkup(std::string_view css)
{
    CssDocumentReader reader(0);
    return reader.reads(css);
}

bool CssDocumentReader::securesText(std::string_view css)
{
    CssDocumentReader reader(0);
    return reader.secures(css);
}

bool CssDocumentReader::secures(std::string_view css)
{
    if (m_depth > kMaxDepth)
        return true;
    scan(css);
    const std::string low = lowered(m_rest);
    static constexpr std::string_view property = "text-security";
    for (size_t at = low.find(property); at != std::string::npos; at = low.find(property, at + 1)) {
        size_t after = at + property.size();
        while (after < low.size() && isCssBlank(low[after]))
            ++after;
        // Named without a value (a selector's class, a transition's list): no discs.
        if (after >= low.size() || low[after] != ':')
            continue;
        size_t end = after + 1;
        while (end < low.size() && low[end] != ';' && low[end] != '}')
            ++end;
        std::string value = low.substr(after + 1, end - after - 1);
        if (const size_t bang = value.find('!'); bang != std::string::npos)
            value.erase(bang);
        const auto first = value.find_first_not_of(" \t\n\r\f");
        const auto last = value.find_last_not_of(" \t\n\r\f");
        if (first == std::string::npos || value.substr(first, last - first + 1) != "none")
            return true;
    }
    // A sheet it imports: one of a data: address is read in turn; any other
    // cannot be read here.
    const bool imports = low.find("@import") != std::string::npos;
    for (const std::string &address : m_addresses) {
        HtmlDataUrl url;
        switch (HtmlDataUrl::read(address, url)) {
        case HtmlDataUrl::Reading::notDataUrl:
            if (imports)
                return true;
            continue;
        case HtmlDataUrl::Reading::undecodable:
            if (imports || !neverDrawsMarkup(url.essence))
                return true;
            continue;
        case HtmlDataUrl::Reading::decoded:
            break;
        }
        const bool mayBeText = std::none_of(kNeverText.begin(), kNeverText.end(),
            [&](std::string_view family) { return url.essence.rfind(family, 0) == 0; });
        if (mayBeText) {
            CssDocumentReader inner(m_depth + 1);
            if (inner.secures(url.body))
                return true;
        }
    }
    return false;
}

bool CssDocumentReader::reads(std::string_view css)
{
    if (m_depth > kMaxDepth)
        return true;
    scan(css);
    return checks();
}

void CssDocumentReader::scan(std::string_view css)
{
    // Where in m_rest escapes were decoded: an escaped character is part of
    // a name whatever it is ("\\(url(" is the function "(url", no address).
    std::vector<size_t> escaped;
    size_t i = 0;
    while (i < css.size()) {
        const char c = css[i];
        if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const size_t end = css.find("*/", i + 2);
            i = end == std::string_view::npos ? css.size() : end + 2;
            m_rest += ' ';
            continue;
        }
        if (c == '"' || c == '\'') {
            std::string value;
            ++i;
            while (i < css.size() && css[i] != c && css[i] != '\n' && css[i] != '\r' && css[i] != '\f') {
                if (css[i] == '\\') {
                    if (i + 1 < css.size() && (css[i + 1] == '\n' || css[i + 1] == '\f')) {
                        i += 2; // an escaped line break continues the string
                        continue;
                    }
                    if (i + 2 < css.size() && css[i + 1] == '\r' && css[i + 2] == '\n') {
                        i += 3;
                        continue;
                    }
                    i = readEscape(css, i, value);
                    continue;
                }
                value += css[i++];
            }
            if (i < css.size() && css[i] == c)
                ++i;
            m_addresses.push_back(std::move(value));
            m_rest += ' ';
            continue;
        }
        if (c == '\\') {
            const size_t from = m_rest.size();
            i = readEscape(css, i, m_rest);
            for (size_t at = from; at < m_rest.size(); ++at)
                escaped.push_back(at);
            continue;
        }
        if (c == '(' && endsWithUrlFunction(m_rest)
            && !(m_rest.size() > 3 && std::binary_search(escaped.cbegin(), escaped.cend(), m_rest.size() - 4))) {
            m_rest += c;
            ++i;
            size_t at = i;
            while (at < css.size() && isCssBlank(css[at]))
                ++at;
            if (at < css.size() && (css[at] == '"' || css[at] == '\''))
                continue; // url("...") is a function taking a string, read above
            // An unquoted url(): no comments inside, escapes decoded, up to ")".
            std::string value;
            i = at;
            while (i < css.size() && css[i] != ')') {
                if (css[i] == '\\')
                    i = readEscape(css, i, value);
                else
                    value += css[i++];
            }
            m_addresses.push_back(std::move(value));
            continue;
        }
        m_rest += c;
        ++i;
    }
}

bool CssDocumentReader::checks() const
{
    for (const std::string &address : m_addresses) {
        // The address itself, and any data: inside it (fail closed on a
        // reading that differs from the browser's).
        if (addressDrawsMarkup(address))
            return true;
        const std::string low = lowered(address);
        for (size_t at = low.find("data:", 1); at != std::string::npos; at = low.find("data:", at + 1)) {
            if (!std::isalnum(static_cast<unsigned char>(low[at - 1]))
                && addressDrawsMarkup(std::string_view(address).substr(at)))
                return true;
        }
    }
    // A data: address outside what was read as one is judged as well, in case
    // the browser reads the text otherwise.
    const std::string low = lowered(m_rest);
    for (size_t at = low.find("data:"); at != std::string::npos; at = low.find("data:", at + 1)) {
        if (at > 0 && std::isalnum(static_cast<unsigned char>(low[at - 1])))
            continue;
        size_t end = at;
        while (end < m_rest.size() && !isCssBlank(m_rest[end]) && m_rest[end] != ')' && m_rest[end] != ';'
            && m_rest[end] != '}')
            ++end;
        if (addressDrawsMarkup(std::string_view(m_rest).substr(at, end - at)))
            return true;
    }
    return false;
}

bool CssDocumentReader::addressDrawsMarkup(std::string_view address) const
{
    HtmlDataUrl url;
    switch (HtmlDataUrl::read(address, url)) {
    case HtmlDataUrl::Reading::notDataUrl:
        return false;
    case HtmlDataUrl::Reading::undecodable:
        return !neverDrawsMarkup(url.essence);
    case HtmlDataUrl::Reading::decoded:
        break;
    }
    // A sheet is applied whatever its type says in a page without a doctype:
    // any type that may be text is read as one too.
    const bool mayBeText = std::none_of(kNeverText.begin(), kNeverText.end(),
        [&](std::string_view family) { return url.essence.rfind(family, 0) == 0; });
    if (url.essence == "text/css" || mayBeText) {
        CssDocumentReader inner(m_depth + 1);
        const bool draws = inner.reads(url.body);
        if (draws || url.essence == "text/css")
            return draws;
    }
    return url.body.find('<') != std::string::npos && !neverDrawsMarkup(url.essence);
}
