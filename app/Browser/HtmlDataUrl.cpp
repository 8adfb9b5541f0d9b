#include "Browser/HtmlDataUrl.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>

namespace {

bool isAsciiBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lower);
    return result;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isAsciiBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "%" and two hex digits become their byte; any other "%" stays as written.
std::string percentDecoded(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return bytes;
}

constexpr std::string_view kBase64Alphabet
    = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c)
{
    const size_t at = kBase64Alphabet.find(c);
    return at == std::string_view::npos ? -1 : int(at);
}

// The forgiving base64 of the web: blanks anywhere, padding optional.
std::optional<std::string> base64Decoded(std::string_view text)
{
    std::string data;
    data.reserve(text.size());
    for (char c : text) {
        if (!isAsciiBlank(c))
            data += c;
    }
    if (data.size() % 4 == 0) {
        for (int i = 0; i < 2 && !data.empty() && data.back() == '='; ++i)
            data.pop_back();
    }
    if (data.size() % 4 == 1)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(data.size() / 4 * 3 + 2);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : data) {
        const int value = base64Value(c);
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 6) | std::uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += char((buffer >> bits) & 0xff);
        }
    }
    return bytes;
}

std::string base64Encoded(std::string_view bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16)
            | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        text += kBase64Alphabet[(n >> 18) & 63];
        text += kBase64Alphabet[(n >> 12) & 63];
        text += kBase64Alphabet[(n >> 6) & 63];
        text += kBase64Alphabet[n & 63];
    }
    if (i < bytes.size()) {
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        text += kBase64Alphabet[(n >> 18) & 63];
        text += kBase64Alphabet[(n >> 12) & 63];
        text += i + 1 < bytes.size() ? kBase64Alphabet[(n >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

// Everything but letters, digits and a few marks is written as "%XX", so the
// body can hold no quote, "&", "#", "%" or markup of its own.
std::string percentEncoded(std::string_view bytes)
{
    static constexpr std::string_view kept = "-_.~!*'();:@=+$,/?";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = std::uint8_t(c);
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alphanumeric || (kept.find(c) != std::string_view::npos && c != '\'')) {
            text += c;
        } else {
            text += '%';
            text += hex[byte >> 4];
            text += hex[byte & 15];
        }
    }
    return text;
}

// Whether the parameters between the type and a final ";base64" are read
// alike by every browser: at most one "charset=" and nothing else. Engines
// differ on the rest (an older Chromium, the one the companion ships, takes
// "base64" wherever it stands, in any case, and only the first charset), so
// a body behind any other spelling may be base64 to one and text to another.
bool plainParameters(std::string_view parameters)
{
    bool charset = false;
    while (true) {
        const size_t end = parameters.find(';');
        const std::string_view parameter = trimmed(parameters.substr(0, end));
        if (charset || parameter.size() <= 8 || lowered(parameter.substr(0, 8)) != "charset=")
            return false;
        charset = true;
        if (end == std::string_view::npos)
            return true;
        parameters.remove_prefix(end + 1);
    }
}

} // namespace

bool HtmlDataUrl::isReadingSafeCharset(std::string_view label)
{
    // Exact labels only: a browser ignores one it does not know and guesses
    // the encoding instead (UTF-16 from the bytes, say), so a near miss
    // ("windows-1259", "iso-8859-99") is as unsafe as any unknown label.
    static const std::set<std::string, std::less<>> known = [] {
        std::set<std::string, std::less<>> labels { "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8",
            "utf-8", "utf8", "x-unicode20utf8", "ansi_x3.4-1968", "ascii", "cp819", "csisolatin1", "ibm819",
            "iso-ir-100", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "x-user-defined", "dos-874", "tis-620",
            "windows-874", "iso-8859-11", "iso8859-11", "iso885911", "csisolatin2", "iso-ir-101",
            "iso_8859-2:1987", "l2", "latin2", "csisolatin3", "iso-ir-109", "iso_8859-3:1988", "l3", "latin3",
            "csisolatin4", "iso-ir-110", "iso_8859-4:1988", "l4", "latin4", "csisolatincyrillic", "cyrillic",
            "iso-ir-144", "iso_8859-5:1988", "arabic", "asmo-708", "csiso88596e", "csiso88596i",
            "csisolatinarabic", "ecma-114", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso_8859-6:1987",
            "csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-ir-126", "iso_8859-7:1987",
            "sun_eu_greek", "csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8-e", "iso-ir-138",
            "iso_8859-8:1988", "visual", "csiso88598i", "iso-8859-8-i", "logical", "csisolatin6",
            "iso-ir-157", "l6", "latin6", "csisolatin9", "l9", "csisolatin5", "iso-ir-148",
            "iso_8859-9:1989", "l5", "latin5" };
        // windows-1250 to 1258, and ISO-8859-1 to 10 and 13 to 15 as
        // "iso-8859-N", "iso8859-N", "iso8859N" and "iso_8859-N".
        for (int n = 1250; n <= 1258; ++n) {
            for (const char *prefix : { "windows-", "cp", "x-cp" })
                labels.insert(prefix + std::to_string(n));
        }
        for (int n : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15 }) {
            for (const char *prefix : { "iso-8859-", "iso8859-", "iso8859", "iso_8859-" }) {
                if (!(n >= 10 && std::string_view(prefix) == "iso_8859-") || n == 15)
                    labels.insert(prefix + std::to_string(n));
            }
        }
        return labels;
    }();
    return known.find(lowered(trimmed(label))) != known.end();
}

HtmlDataUrl::Reading HtmlDataUrl::read(std::string_view value, HtmlDataUrl &url)
{
    // The URL parser drops C0 controls and spaces at either end and tabs and
    // line breaks anywhere.
    std::string cleaned;
    cleaned.reserve(value.size());
    for (char c : value) {
        if (c != '\t' && c != '\n' && c != '\r')
            cleaned += c;
    }
    std::string_view text(cleaned);
    while (!text.empty() && std::uint8_t(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && std::uint8_t(text.back()) <= 0x20)
        text.remove_suffix(1);
    static constexpr std::string_view scheme = "data:";
    if (text.size() < scheme.size() || lowered(text.substr(0, scheme.size())) != scheme)
        return Reading::notDataUrl;
    text.remove_prefix(scheme.size());

    url = HtmlDataUrl();
    if (const size_t hash = text.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return Reading::undecodable;
    url.mediaType = std::string(text.substr(0, comma));
    std::string_view type = trimmed(text.substr(0, comma));
    const std::string_view encoded = text.substr(comma + 1);

    // ";base64" ends the type, blanks allowed after the ";".
    if (const size_t semicolon = type.rfind(';'); semicolon != std::string_view::npos) {
        if (lowered(trimmed(type.substr(semicolon + 1))) == "base64") {
            url.base64 = true;
            type = trimmed(type.substr(0, semicolon));
        }
    }

    const size_t parameters = type.find(';');
    url.essence = lowered(trimmed(type.substr(0, parameters)));
    if (url.essence.empty() || url.essence.find('/') == std::string::npos)
        url.essence = "text/plain";
    if (parameters != std::string_view::npos && !plainParameters(type.substr(parameters + 1)))
        return Reading::undecodable;

    std::string bytes = percentDecoded(encoded);
    if (url.base64) {
        std::optional<std::string> decoded = base64Decoded(bytes);
        if (!decoded)
            return Reading::undecodable;
        bytes = std::move(*decoded);
    }
    url.body = std::move(bytes);

    // A charset whose markup is not ASCII (UTF-16, UTF-7, EBCDIC...) or a
    // UTF-16 byte order mark: the markup is not read, so it is not kept.
    if (parameters != std::string_view::npos) {
        std::string_view rest = type.substr(parameters + 1);
        while (!rest.empty()) {
            const size_t end = rest.find(';');
            const std::string_view parameter = trimmed(rest.substr(0, end));
            const size_t equals = parameter.find('=');
            if (equals != std::string_view::npos
                && lowered(trimmed(parameter.substr(0, equals))) == "charset") {
                std::string_view charset = trimmed(parameter.substr(equals + 1));
                if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
                    charset = charset.substr(1, charset.size() - 2);
                if (!isReadingSafeCharset(charset))
                    return Reading::undecodable;
                url.charsetGiven = true;
            }
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
    if (url.body.size() >= 2) {
        const auto first = std::uint8_t(url.body[0]);
        const auto second = std::uint8_t(url.body[1]);
        if ((first == 0xfe && second == 0xff) || (first == 0xff && second == 0xfe))
            return Reading::undecodable;
    }
    return Reading::decoded;
}

bool HtmlDataUrl::mayBeDocument(std::string_view essence)
{
    static constexpr std::array<std::string_view, 5> documents { "text/html", "application/xhtml+xml",
        "image/svg+xml", "text/xml", "application/xml" };
    if (std::find(documents.begin(), documents.end(), essence) != documents.end())
        return true;
    return essence.size() > 4 && essence.substr(essence.size() - 4) == "+xml";
}

bool HtmlDataUrl::isInert(std::string_view essence)
{
    if (essence.size() > 4 && essence.substr(essence.size() - 4) == "+xml")
        return false;
    for (std::string_view family : { "image/", "audio/", "video/", "font/" }) {
        if (essence.rfind(family, 0) == 0)
            return essence != "image/svg+xml";
    }
    static constexpr std::array<std::string_view, 10> inert { "text/plain", "text/css", "text/javascript",
        "application/javascript", "application/x-javascript", "text/ecmascript", "application/ecmascript",
        "application/json", "text/json", "text/csv" };
    return std::find(inert.begin(), inert.end(), essence) != inert.end();
}

bool HtmlDataUrl::isDocument() const
{
    return mayBeDocument(essence);
}

std::string HtmlDataUrl::writtenWith(std::string_view newBody) const
{
    std::string url = "data:";
    url += mediaType;
    url += ',';
    url += base64 ? base64Encoded(newBody) : percentEncoded(newBody);
    if (!fragment.empty()) {
        url += '#';
        url += fragment;
    }
    return url;
}
