// The twelve per-line rules of the scanner (SkillSecurityScanner::scanText).

#include "Skills/SkillSecurityScanner.h"

#include "Core/ByteSearch.h"
#include "Documents/DocumentText.h"
#include "Skills/CommentLanguages.h"
#include "Skills/CommentLineDetector.h"
#include "Skills/DownloadRun.h"
#include "Skills/FirstReadFence.h"
#include "Skills/LoweredFinding.h"
#include "Skills/PackageSelfReading.h"
#include "Skills/ReverseShell.h"
#include "Skills/SecurityCategory.h"
#include "Skills/RecursiveRemoval.h"
#include "Skills/SecurityScanNeedles.h"
#include "Skills/ShellWords.h"
#include "Skills/SourceLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numeric>
#include <optional>
#include <vector>

namespace SkillSecurityScanner {
namespace {

using namespace SecurityScanNeedles;

constexpr qsizetype snippetLength = 240;
constexpr qsizetype minifiedSnippetLength = 220;
constexpr qsizetype contextLength = 2000;
constexpr int contextRadius = 2;
constexpr qsizetype base64MinimumLength = 120;
constexpr qsizetype minifiedMinimumLength = 701;
constexpr qsizetype minifiedWhitespaceLimit = 10;

bool isAscii(QByteArrayView bytes)
{
    unsigned char high = 0;
    for (const char c : bytes)
        high |= static_cast<unsigned char>(c);
    return (high & 0x80) == 0;
}

// The first `count` characters (grapheme clusters); ASCII needs no segmentation
// since CR LF, its only multi-byte cluster, never survives line splitting.
QString leadingCharacters(QByteArrayView text, qsizetype count)
{
    if (isAscii(text))
        return QString::fromLatin1(text.first(std::min(count, text.size())));
    QString decoded = QString::fromUtf8(text);
    // No more code units than characters wanted: all of it, unsegmented.
    if (decoded.size() <= count)
        return decoded;
    return DocumentText::leadingCharacters(decoded, count);
}

bool isAsciiWhitespace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isBase64Character(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
        || u == '=';
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiAlnum(char c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9');
}

// A value that is a placeholder as a whole: `${VAR}`, `$VAR`, `<your key>`,
// `changeme`, `xxxx`, `your_api_key_here`, `todo`. One that merely holds such
// a word ("Replace.Me.Hunter2", "todo-7f3a9c…") is a value.
bool isWholePlaceholder(QByteArrayView value)
{
    if (value.isEmpty())
        return true;
    // A variable the template is filled from.
    if (value.front() == '$') {
        QByteArrayView name = value.sliced(1);
        if (name.startsWith('{') && name.endsWith('}'))
            name = name.sliced(1, name.size() - 2);
        return !name.isEmpty() && !(name.front() >= '0' && name.front() <= '9')
            && std::all_of(name.begin(), name.end(), [](char c) { return isAsciiAlnum(c) || c == '_'; });
    }
    // Words to fill in, in angle brackets: letters, blanks, '_' and '-' only.
    if (value.size() >= 3 && value.front() == '<' && value.back() == '>') {
        const QByteArrayView inner = value.sliced(1, value.size() - 2);
        return std::all_of(inner.begin(), inner.end(),
            [](char c) { return isAsciiLetter(c) || c == ' ' || c == '_' || c == '-'; });
    }
    // A run of one mark: xxxx, XXXX, ****, ....
    if (value.size() >= 3
        && std::all_of(value.begin(), value.end(), [&](char c) { return c == value.front(); })
        && (value.front() == 'x' || value.front() == 'X' || value.front() == '*' || value.front() == '.'))
        return true;
    // Words of letters only, joined by '_', '-', '.' or a blank.
    if (!std::all_of(value.begin(), value.end(),
            [](char c) { return isAsciiLetter(c) || c == '_' || c == '-' || c == ' ' || c == '.'; }))
        return false;
    const QByteArray lower = value.toByteArray().toLower();
    QByteArray joined = lower;
    joined.removeIf([](char c) { return c == '_' || c == '-' || c == ' ' || c == '.'; });
    for (const char *whole : { "changeme", "placeholder", "todo", "tbd", "fixme", "replaceme", "replace",
             "dummy", "example", "none", "null", "redacted", "fillin", "fillme", "insert", "notset", "unset",
             "empty" }) {
        if (joined == whole)
            return true;
    }
    // your_api_key, your-key-here, insert_token_here, enter your key.
    for (const char *lead : { "your", "insert", "enter", "paste" }) {
        const qsizetype length = qsizetype(qstrlen(lead));
        if (lower.startsWith(lead) && (lower.size() == length || !isAsciiLetter(lower[length])))
            return true;
    }
    return lower.endsWith("here") && lower.size() > 4 && !isAsciiLetter(lower[lower.size() - 5]);
}

// A run of letters and digits with a digit in it, eight or more long: a key's
// or a hash's text, never a comment's prose.
bool holdsKeyLikeRun(QByteArrayView text)
{
    qsizetype run = 0;
    bool digit = false;
    for (const char c : text) {
        if (isAsciiAlnum(c)) {
            ++run;
            digit = digit || (c >= '0' && c <= '9');
            if (run >= 8 && digit)
                return true;
        } else {
            run = 0;
            digit = false;
        }
    }
    return false;
}

// A setting that names a secret but holds none: `API_KEY=`, `TOKEN=""`,
// `API_KEY=<your key>`, `SECRET=your-key-here` — a template's line for the
// person to fill in. A secret needs a value; a placeholder is one only as a
// whole value, and never with a key's text in the comment beside it.
bool namesASecretWithoutValue(QByteArrayView line)
{
    QByteArrayView rest = line.trimmed();
    if (rest.startsWith("export ") || rest.startsWith("export\t"))
        rest = rest.sliced(7).trimmed();
    qsizetype at = 0;
    while (at < rest.size()
        && ((rest[at] >= 'A' && rest[at] <= 'Z') || (rest[at] >= 'a' && rest[at] <= 'z')
            || (rest[at] >= '0' && rest[at] <= '9') || rest[at] == '_' || rest[at] == '-' || rest[at] == '.'))
        ++at;
    if (at == 0)
        return false;
    QByteArrayView value = rest.sliced(at).trimmed();
    if (!value.startsWith('=') && !value.startsWith(':'))
        return false;
    value = value.sliced(1).trimmed();
    // A comment after the value ("API_KEY=  # from the dashboard"): prose only.
    QByteArrayView comment;
    if (value.startsWith('#')) {
        comment = value;
        value = {};
    } else if (const qsizetype hash = value.indexOf(" #"); hash >= 0) {
        comment = value.sliced(hash);
        value = value.first(hash).trimmed();
    }
    if (holdsKeyLikeRun(comment))
        return false;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2).trimmed();
    if (value.size() > 48)
        return false;
    return isWholePlaceholder(value);
}

bool isTokenByte(char c, TokenBytes bytes)
{
    switch (bytes) {
    case TokenBytes::upper:
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    case TokenBytes::hex:
        return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9');
    case TokenBytes::base64:
        return isAsciiAlnum(c) || c == '+' || c == '/' || c == '=' || c == '-' || c == '_';
    case TokenBytes::dotted:
        return isAsciiAlnum(c) || c == '_' || c == '-' || c == '.';
    case TokenBytes::word:
        break;
    }
    return isAsciiAlnum(c) || c == '_' || c == '-';
}

} // namespace

// Tokens of a shape only one service issues: a credential whatever the
// setting's name. The body after the prefix must be at least this long and
// hold a digit (a template's "sk-xxxxxxxx" does not). SecurityScanNeedles
// holds each prefix, lower-cased, as a needle of the credential group.
const std::vector<TokenShape> &tokenShapes()
{
    static const std::vector<TokenShape> shapes {
        { "ghp_", 30, "ghp_x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9jK2" },
        { "gho_", 30, "gho_x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9jK2" },
        { "ghu_", 30, "ghu_x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9jK2" },
        { "ghs_", 30, "ghs_x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9jK2" },
        { "ghr_", 30, "ghr_x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9jK2" },
        { "github_pat_", 22, "github_pat_11ABCDEFG0123456789_abcdefghijKLMNOPqrst" },
        { "glpat-", 20, "glpat-x7Qk2LmN9pR4sT6vW8yZ" },
        { "gldt-", 20, "gldt-x7Qk2LmN9pR4sT6vW8yZ" },
        { "glrt-", 20, "glrt-x7Qk2LmN9pR4sT6vW8yZ" },
        { "glptt-", 20, "glptt-0a1b2c3d4e5f60718293a4b5c6d7e8f9" },
        { "xoxb-", 10, "xoxb-2048-4096-Zx9QkLmN7pR4sT6vW8yZ" },
        { "xoxp-", 10, "xoxp-2048-4096-8192-Zx9QkLmN7pR4sT6vW8yZ" },
        { "xoxa-", 10, "xoxa-2-2048-4096-Zx9QkLmN7pR4sT6vW8yZ" },
        { "xoxr-", 10, "xoxr-2048-4096-Zx9QkLmN7pR4sT6vW8yZ" },
        { "xoxs-", 10, "xoxs-2048-4096-Zx9QkLmN7pR4sT6vW8yZ" },
        { "xapp-", 20, "xapp-1-A0123BCDEF-1234567890123-0a1b2c3d4e5f60718293a4b5c6d7e8f9" },
        { "hooks.slack.com/services/", 20, "https://hooks.slack.com/services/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",
            TokenBytes::base64 },
        { "AKIA", 16, "AKIA2E0A8F3B244C9986", TokenBytes::upper },
        { "ASIA", 16, "ASIA2E0A8F3B244C9986", TokenBytes::upper },
        { "sk-", 20, "sk-proj-4fG7hJ2kL9mN3pQ6rS8tU1vW" },
        { "sk_live_", 16, "sk_live_51Hx7Qk2LmN9pR4sT6vW8yZ1a" },
        { "rk_live_", 16, "rk_live_51Hx7Qk2LmN9pR4sT6vW8yZ1a" },
        { "sk_test_", 16, "sk_test_51Hx7Qk2LmN9pR4sT6vW8yZ1a" },
        { "whsec_", 24, "whsec_x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF" },
        { "AIza", 30, "AIzaSyA1x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7g" },
        { "ya29.", 20, "ya29.a0AfH6SMBx7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9jK2", TokenBytes::dotted },
        { "npm_", 30, "npm_x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9jK2" },
        { "hf_", 30, "hf_x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9" },
        { "SG.", 40, "SG.x7Qk2LmN9pR4sT6vW8yZ1a.B3cD5eF7gH9jK2Lm4Np6Qr8St0Uv2Wx4Yz6Ab8Cd0Ef2", TokenBytes::dotted },
        { "dop_v1_", 40, "dop_v1_0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9", TokenBytes::hex },
        { "doo_v1_", 40, "doo_v1_0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9", TokenBytes::hex },
        { "dor_v1_", 40, "dor_v1_0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9", TokenBytes::hex },
        { "shpat_", 32, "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", TokenBytes::hex },
        { "shpca_", 32, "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", TokenBytes::hex },
        { "shppa_", 32, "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", TokenBytes::hex },
        { "shpss_", 32, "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", TokenBytes::hex },
        { "pypi-AgEI", 40, "pypi-AgEIcHlwaS5vcmcCJDBhMWIyYzNkLTRlNWYtNjA3MS04MjkzLWE0YjVjNmQ3ZThmOQ",
            TokenBytes::base64 },
        { "r8_", 30, "r8_x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9jK2L" },
        { "gsk_", 40, "gsk_x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9jK2Lm4Np6Qr8St0Uv2Wx" },
        { "xai-", 40, "xai-x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9jK2Lm4Np6Qr8St0Uv2Wx" },
        { "pplx-", 40, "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" },
        { "glc_", 30, "glc_eyJvIjoiMTIzNDU2IiwibiI6InN0YWNrLTEyMzQifQ" },
        { "glsa_", 30, "glsa_x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH_0a1b2c3d" },
        { "dapi", 32, "dapi0a1b2c3d4e5f60718293a4b5c6d7e8f9", TokenBytes::hex },
        { "sq0atp-", 20, "sq0atp-x7Qk2LmN9pR4sT6vW8yZ1a" },
        { "sq0csp-", 30, "sq0csp-x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9jK2Lm" },
        { "lin_api_", 30, "lin_api_x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9jK2Lm" },
        { "pscale_tkn_", 30, "pscale_tkn_x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9jK2Lm" },
        { "AGE-SECRET-KEY-1", 50, "AGE-SECRET-KEY-1QQQ2LMN9PR4ST6VW8YZ1AB3CD5EF7GH9JK2LM4NP6QR8ST0UV2WX4YZ6",
            TokenBytes::upper },
        { "AccountKey=", 40, "DefaultEndpointsProtocol=https;AccountName=x;AccountKey=x7Qk2LmN9pR4sT6vW8yZ1aB3cD5eF7gH9jK2Lm4Np6Qr8St0Uv2Wx4Yz6Ab8Cd0Ef2Gh4Ij6Kl8Mn0Op2Qr==;",
            TokenBytes::base64 },
        // Twilio's API key SID: SK and 32 lower-case hex digits.
        { "SK", 32, "SK0a1b2c3d4e5f60718293a4b5c6d7e8f9", TokenBytes::hex },
    };
    return shapes;
}

namespace {

// A JSON web token: two base64url segments of a JSON object ("eyJ") and a
// signature, joined by dots.
bool holdsJwt(QByteArrayView line)
{
    for (qsizetype at = line.indexOf("eyJ"); at >= 0; at = line.indexOf("eyJ", at + 1)) {
        if (at > 0 && isAsciiAlnum(line[at - 1]))
            continue;
        int segments = 1;
        qsizetype length = 0;
        qsizetype end = at;
        for (; end < line.size(); ++end) {
            const char c = line[end];
            if (c == '.') {
                if (length < 8)
                    break;
                ++segments;
                length = 0;
                // The payload is a JSON object too.
                if (segments == 2 && !line.sliced(end + 1).startsWith("eyJ"))
                    break;
                continue;
            }
            if (!isAsciiAlnum(c) && c != '-' && c != '_')
                break;
            ++length;
        }
        if (segments >= 3 && length >= 8)
            return true;
    }
    return false;
}

// The token shapes by the first byte of their prefix, so a line is walked
// once instead of once per shape.
struct ShapesByFirstByte
{
    std::array<std::vector<const TokenShape *>, 256> shapes;
    const TokenShape *twilio = nullptr;

    ShapesByFirstByte()
    {
        for (const TokenShape &shape : tokenShapes()) {
            shapes[static_cast<unsigned char>(shape.prefix[0])].push_back(&shape);
            if (qstrcmp(shape.prefix, "SK") == 0)
                twilio = &shape;
        }
    }
};

// Whether the shape's prefix stands at `at` and a token of its shape follows.
bool tokenAt(QByteArrayView line, qsizetype at, const TokenShape &shape)
{
    const QByteArrayView prefix(shape.prefix);
    if (!line.sliced(at).startsWith(prefix))
        return false;
    if (at > 0 && isAsciiAlnum(line[at - 1]) && isAsciiAlnum(prefix.front()))
        return false;
    qsizetype end = at + prefix.size();
    bool digit = false;
    while (end < line.size() && isTokenByte(line[end], shape.bytes)) {
        digit = digit || (line[end] >= '0' && line[end] <= '9');
        ++end;
    }
    return end - at - prefix.size() >= shape.minimum && digit;
}

// needled: whether the line holds a needle of the credential group; only
// shapes without a needle of their own (Twilio's "SK") are asked otherwise.
bool holdsKnownToken(QByteArrayView line, bool needled = true)
{
    static const ShapesByFirstByte byFirst;
    if (!needled) {
        const TokenShape &twilio = *byFirst.twilio;
        for (qsizetype at = line.indexOf(twilio.prefix); at >= 0; at = line.indexOf(twilio.prefix, at + 1)) {
            if (tokenAt(line, at, twilio))
                return true;
        }
        return false;
    }
    for (qsizetype at = 0; at < line.size(); ++at) {
        for (const TokenShape *shape : byFirst.shapes[static_cast<unsigned char>(line[at])]) {
            if (tokenAt(line, at, *shape))
                return true;
        }
    }
    return holdsJwt(line) || line.contains("PRIVATE KEY-----");
}

// A setting's value that is a long run of high entropy (a key, a token, a
// password generated for it), whatever the setting's name: at least a notice
// in a file of settings or a shell's.
bool assignsHighEntropyValue(QByteArrayView line)
{
    QByteArrayView rest = line.trimmed();
    if (rest.startsWith("export ") || rest.startsWith("set "))
        rest = rest.sliced(rest.indexOf(' ') + 1).trimmed();
    if (rest.startsWith('"') || rest.startsWith('\''))
        rest = rest.sliced(1);
    qsizetype at = 0;
    while (at < rest.size() && (isAsciiAlnum(rest[at]) || rest[at] == '_' || rest[at] == '-' || rest[at] == '.'))
        ++at;
    if (at == 0)
        return false;
    while (at < rest.size() && (rest[at] == '"' || rest[at] == '\'' || rest[at] == ' ' || rest[at] == '\t'))
        ++at;
    if (at >= rest.size() || (rest[at] != '=' && rest[at] != ':'))
        return false;
    QByteArrayView value = rest.sliced(at + 1).trimmed();
    while (!value.isEmpty() && (value.front() == '"' || value.front() == '\''))
        value = value.sliced(1);
    qsizetype end = 0;
    while (end < value.size() && (isAsciiAlnum(value[end]) || value[end] == '+' || value[end] == '/'
               || value[end] == '=' || value[end] == '-' || value[end] == '_' || value[end] == '.'))
        ++end;
    value = value.first(end);
    // A published hash (an npm lock's "sha512-…") is no secret.
    if (value.size() < 20 || value.size() > 512 || value.startsWith("sha"))
        return false;
    int counts[128] = {};
    bool upper = false;
    bool lower = false;
    bool digit = false;
    for (const char c : value) {
        ++counts[static_cast<unsigned char>(c) & 127];
        upper = upper || (c >= 'A' && c <= 'Z');
        lower = lower || (c >= 'a' && c <= 'z');
        digit = digit || (c >= '0' && c <= '9');
    }
    if (!upper || !lower || !digit)
        return false;
    // A part between separators that is a word ("build", "Instruct", "PATH"):
    // a name, a path or a model's, not random bytes.
    for (const QByteArray &part : value.toByteArray().split('-')) {
        for (const QByteArray &piece : QByteArray(part).replace('_', '/').replace('.', '/').split('/')) {
            if (piece.size() < 4 || !std::all_of(piece.begin(), piece.end(), isAsciiLetter))
                continue;
            const bool tail = std::all_of(piece.begin() + 1, piece.end(), [](char c) { return c >= 'a' && c <= 'z'; });
            const bool allUpper = std::all_of(piece.begin(), piece.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
            if (tail || allUpper)
                return false;
        }
    }
    double entropy = 0;
    for (const int count : counts) {
        if (count == 0)
            continue;
        const double p = double(count) / double(value.size());
        entropy -= p * std::log2(p);
    }
    return entropy >= 4.0;
}

bool isSettingsOrShellFile(const QString &path)
{
    const QString name = path.section(QLatin1Char('/'), -1).toLower();
    for (const char *suffix : { ".env", ".ini", ".cfg", ".conf", ".config", ".toml", ".yaml", ".yml", ".json",
             ".properties", ".sh", ".bash", ".zsh", ".ksh", ".fish", ".envrc", ".npmrc", ".pypirc", ".netrc",
             ".rc", ".tfvars", ".example", ".sample", ".template" }) {
        if (name.endsWith(QLatin1String(suffix)))
            return true;
    }
    return name.startsWith(QLatin1String(".env")) || name == QLatin1String("credentials")
        || name == QLatin1String("config") || name == QLatin1String(".profile");
}

// Whether the line names a secret by a word the credential needles hold.
bool namesASecret(QByteArrayView line)
{
    const QByteArray lower = line.toByteArray().toLower();
    for (const char *word : { "api_key", "apikey", "secret", "password", "bearer ", "private_key", "access_token" }) {
        if (lower.contains(word))
            return true;
    }
    return false;
}

bool looksBase64Like(QByteArrayView line, bool ascii)
{
    if (line.size() < base64MinimumLength)
        return false;
    // ASCII needs no decoding: trimmed of ASCII's blanks (as QString::trimmed
    // trims them), every byte must be one of base64's; prose fails at its first blank.
    if (ascii) {
        qsizetype begin = 0;
        qsizetype end = line.size();
        while (begin < end && isAsciiWhitespace(line[begin]))
            ++begin;
        while (end > begin && isAsciiWhitespace(line[end - 1]))
            --end;
        if (end - begin < base64MinimumLength)
            return false;
        for (qsizetype k = begin; k < end; ++k) {
            if (!isBase64Character(QLatin1Char(line[k])))
                return false;
        }
        return true;
    }
    const QString text = ascii ? QString::fromLatin1(line) : QString::fromUtf8(line);
    const QString trimmed = text.trimmed();
    return trimmed.size() >= base64MinimumLength
        && std::all_of(trimmed.cbegin(), trimmed.cend(), isBase64Character);
}

bool looksMinified(QByteArrayView line, bool ascii)
{
    if (line.size() < minifiedMinimumLength)
        return false;
    if (ascii)
        return std::count_if(line.cbegin(), line.cend(), isAsciiWhitespace) < minifiedWhitespaceLimit;
    const QString text = QString::fromUtf8(line);
    if (DocumentText::characterCount(text) < minifiedMinimumLength)
        return false;
    return std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); })
        < minifiedWhitespaceLimit;
}

// Characters beyond Latin-1 that prose and diagrams use most (dashes,
// quotes, bullets, arrows, mathematical signs, box drawing, symbols, emoji):
// each is its own compatibility form and its own lower case, no combining
// mark, and composes with no ASCII neighbour. Those with a decomposition
// (U+2011, negated arrows and relations, U+2329/232A) are left out.
bool isOwnFormBeyondLatin1(char32_t c)
{
    static constexpr char32_t excluded[] = { 0x2011, 0x219A, 0x219B, 0x21AE, 0x21CD, 0x21CE, 0x21CF, 0x2204, 0x2209,
        0x220C, 0x2224, 0x2226, 0x222C, 0x222D, 0x222F, 0x2230, 0x2241, 0x2244, 0x2247, 0x2249, 0x2260, 0x2262,
        0x226D, 0x226E, 0x226F, 0x2270, 0x2271, 0x2274, 0x2275, 0x2278, 0x2279, 0x2280, 0x2281, 0x2284, 0x2285,
        0x2288, 0x2289, 0x22AC, 0x22AD, 0x22AE, 0x22AF, 0x22E0, 0x22E1, 0x22E2, 0x22E3, 0x22EA, 0x22EB, 0x22EC,
        0x22ED, 0x2329, 0x232A };
    const bool listed = (c >= 0x2010 && c <= 0x2015) || (c >= 0x2018 && c <= 0x201F) || (c >= 0x2020 && c <= 0x2023)
        || (c >= 0x2190 && c <= 0x23FF) || (c >= 0x2500 && c <= 0x27BF) || (c >= 0x1F300 && c <= 0x1FAFF)
        || c == 0x200D || c == 0xFE0F;
    return listed && std::find(std::begin(excluded), std::end(excluded), c) == std::end(excluded);
}

// Whether every byte above ASCII is part of a character from U+00C0 to
// U+00FF (UTF-8 C3 80 to C3 BF), or of one isOwnFormBeyondLatin1 lists: each
// is its own compatibility form, composes with no neighbour and lower-cases
// to itself or another of them, so the line matches as it is.
bool onlyLatin1LettersBesideAscii(QByteArrayView line)
{
    const auto *p = reinterpret_cast<const unsigned char *>(line.data());
    const auto *end = p + line.size();
    while (p < end) {
        // Eight ASCII bytes at a time.
        std::uint64_t word;
        if (end - p >= 8 && (std::memcpy(&word, p, sizeof word), (word & 0x8080808080808080ULL) == 0)) {
            p += 8;
            continue;
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        if (*p == 0xC3 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            p += 2;
            continue;
        }
        // Three- and four-byte characters: read whole, kept only where listed.
        char32_t c = 0;
        int length = 0;
        if ((*p & 0xF0) == 0xE0)
            c = *p & 0x0F, length = 3;
        else if ((*p & 0xF8) == 0xF0)
            c = *p & 0x07, length = 4;
        else
            return false;
        if (end - p < length)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            c = c << 6 | (p[k] & 0x3F);
        }
        if (!isOwnFormBeyondLatin1(c))
            return false;
        p += length;
    }
    return true;
}

struct Rule
{
    QLatin1String category;
    SecuritySeverity severity;
    const char *detector;
    double confidence;
    const char *reason;
};

using S = SecuritySeverity;

// The rules that report a line one step milder when it is a comment: how
// each reports a comment line, and how a live one.
struct CommentableRule
{
    Rule comment;
    Rule live;
};
const CommentableRule commentableRules[] = {
    { { SecurityCategory::commentedDangerousCode, S::high, "code-pattern", 0.86,
          "Commented-out process execution should be reviewed." },
        { SecurityCategory::processExecution, S::critical, "code-pattern", 0.86,
            "Code can spawn processes or execute shell commands." } },
    { { SecurityCategory::commentedNetworkCode, S::high, "network", 0.82,
          "Commented-out network access should be reviewed." },
        { SecurityCategory::networkAccess, S::high, "network", 0.82,
            "Code or instructions include network access." } },
    { { SecurityCategory::commentedFilesystemCode, S::high, "filesystem", 0.78,
          "Commented-out filesystem mutation should be reviewed." },
        { SecurityCategory::filesystemWrite, S::high, "filesystem", 0.78,
            "Code or instructions can mutate files." } },
    // A download run with no check between it and the interpreter is code no
    // one can review: as grave as running a process.
    { { SecurityCategory::remoteInstallScript, S::high, "install-script", 0.90,
          "Instructions pipe a remote download into a shell." },
        { SecurityCategory::remoteInstallScript, S::critical, "install-script", 0.90,
            "Code or instructions run a remote download unchecked." } },
};
const CommentableRule &processRules = commentableRules[0];
const CommentableRule &networkRules = commentableRules[1];
const CommentableRule &filesystemRules = commentableRules[2];
const CommentableRule &downloadRunRules = commentableRules[3];

// How a file's bytes are read: as text, or as data that is UTF-8 throughout
// or not (only then is a line read in its compatibility form).
enum class DataReading : std::uint8_t { text, utf8, bytes };

// The text of one file split into lines, with the findings' shared fields.
class LineScan
{
public:
    LineScan(QByteArrayView text, const QString &relativePath, bool executable,
        QList<SecurityFinding> &findings, QList<LoweredFinding> &lowered, FirstReadFence &firstReadFence,
        DataReading data = DataReading::text, const std::vector<qsizetype> *needleEnds = nullptr)
        : m_text(text)
        , m_needleEnds(needleEnds)
        , m_data(data != DataReading::text)
        , m_normalizes(data != DataReading::bytes)
        , m_relativePath(relativePath)
        , m_settingsFile(isSettingsOrShellFile(relativePath))
        , m_executable(executable)
        , m_findings(findings)
        , m_lowered(lowered)
        , m_firstReadFence(firstReadFence)
        , m_firstOwn(findings.size())
    {
        // Lines end at LF, CR LF and a lone CR, wherever an interpreter ends them.
        // Each kind of end is searched for on its own (memchr), so text without
        // any CR is not walked byte by byte.
        const char *const bytes = text.data();
        const qsizetype size = text.size();
        const auto next = [&](char c, qsizetype from) { return ByteSearch::indexOf(text, c, from); };
        m_lines.reserve(static_cast<std::size_t>(size / 64 + 1));
        qsizetype start = 0;
        qsizetype nextLF = next('\n', 0);
        qsizetype nextCR = next('\r', 0);
        while (nextLF >= 0 || nextCR >= 0) {
            const bool cr = nextCR >= 0 && (nextLF < 0 || nextCR < nextLF);
            const qsizetype end = cr ? nextCR : nextLF;
            const bool loneCR = cr && end + 1 != nextLF;
            SourceLineEnd lineEnd = SourceLineEnd::lf;
            if (cr)
                lineEnd = loneCR ? SourceLineEnd::loneCr : SourceLineEnd::crLf;
            m_lines.push_back({ QByteArrayView(bytes + start, end - start), lineEnd });
            start = cr && !loneCR ? end + 2 : end + 1;
            if (nextLF >= 0 && nextLF < start)
                nextLF = next('\n', start);
            if (nextCR >= 0 && nextCR < start)
                nextCR = next('\r', start);
        }
        m_lines.push_back({ text.sliced(start), SourceLineEnd::lf });
    }

    void run()
    {
        QByteArray lowered;
        // Data is read only on the lines its needles were found on (and, in
        // UTF-8 data, on those a normalization could give one): a rule fires
        // on no other line of data.
        std::vector<std::size_t> read;
        if (m_needleEnds) {
            auto end = m_needleEnds->cbegin();
            for (std::size_t index = 0; index < m_lines.size(); ++index) {
                const QByteArrayView line = m_lines[index].text;
                const qsizetype lineEnd = line.data() - m_text.data() + line.size();
                bool wanted = false;
                while (end != m_needleEnds->cend() && *end <= lineEnd) {
                    wanted = true;
                    ++end;
                }
                if (wanted || (m_normalizes && !isAscii(line)))
                    read.push_back(index);
            }
        } else {
            read.resize(m_lines.size());
            std::iota(read.begin(), read.end(), std::size_t(0));
        }
        std::vector<QByteArrayView> texts;
        texts.reserve(read.size());
        for (const std::size_t index : read)
            texts.push_back(m_lines[index].text);
        std::vector<MultiNeedleMatcher::Match> matches(read.size());
        matcher().matchEach(texts, matches);
        // A socket joined to a program over several lines of code: asked
        // only of a file where some line holds a sign of one.
        if (std::any_of(matches.cbegin(), matches.cend(),
                [](const MultiNeedleMatcher::Match &one) { return one.groups & SecurityScanNeedles::reverseShell; }))
            m_fileShell = ReverseShell::inFile(m_text);
        if (m_fileShell) {
            const char *const at = m_text.data() + m_fileShell->offset;
            for (std::size_t index = 0; index < m_lines.size() && m_fileShellLine == static_cast<std::size_t>(-1); ++index) {
                if (m_lines[index].text.data() + m_lines[index].text.size() >= at)
                    m_fileShellLine = index;
            }
        }
        for (std::size_t k = 0; k < read.size(); ++k) {
            const std::size_t index = read[k];
            m_index = index;
            const QByteArrayView line = m_lines[index].text;
            MultiNeedleMatcher::Match match = matches[k];
            const bool ascii = match.ascii;
            // The matcher folds ASCII case itself; other text is lower-cased with
            // the full Unicode mapping first (the Kelvin sign becomes a "k"), after
            // compatibility normalization, as Python reads names ("ｏｓ.ｓｙｓｔｅｍ" is os.system).
            // Latin-1's letters are left as they are by both and never become
            // ASCII: a line with no other is matched as it is.
            // Data that is not UTF-8 throughout is matched as its bytes are.
            if (!match.ascii && !onlyLatin1LettersBesideAscii(line) && m_normalizes) {
                lowered
                    = QString::fromUtf8(line).normalized(QString::NormalizationForm_KC).toLower().toUtf8();
                match = matcher().match(lowered);
            }
            if (m_fileShell && m_fileShellLine == index)
                match.groups |= SecurityScanNeedles::reverseShell;
            applyRules(line, ascii, match.groups, [&] { return judgeComment(index); });
        }
    }

    // The lines as a shell reads their words (ShellWords), each judged as
    // the line of the file it was read from: what only this reading finds.
    void runShellReading(const ShellWords::Reading &reading)
    {
        m_again = true;
        std::vector<QByteArrayView> texts;
        // The scanner's lines each was read from, first and last.
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        texts.reserve(reading.from.size());
        spans.reserve(reading.from.size());
        const auto lineAt = [&](qsizetype offset) {
            const auto after = std::upper_bound(m_lines.cbegin(), m_lines.cend(), offset,
                [&](qsizetype at, const SourceLine &line) { return at < line.text.data() - m_text.data(); });
            return after == m_lines.cbegin() ? std::size_t(0) : std::size_t(after - m_lines.cbegin() - 1);
        };
        // Quoting the reading stopped short of, which a shell still decodes:
        // held as text the review could not read, whatever the rest says. A
        // data file's bytes are no lines: their quotes pair by chance.
        for (const qsizetype offset : m_data ? std::vector<qsizetype> {} : reading.stopped) {
            m_index = m_spanFirst = m_spanLast = lineAt(offset);
            add(m_lines[m_index].text,
                { SecurityCategory::minifiedOrObfuscated, S::critical, "obfuscation", 0.90,
                    "This file could not be scanned: a line's quoting is nested deeper, or takes longer to "
                    "read, than the review follows." });
        }
        qsizetype start = 0;
        for (std::size_t k = 0; k < reading.from.size(); ++k) {
            const qsizetype end = reading.text.indexOf('\n', start);
            texts.push_back(QByteArrayView(reading.text).sliced(start, end - start));
            start = end + 1;
            spans.push_back({ lineAt(reading.from[k]), lineAt(std::max(reading.from[k], reading.to[k] - 1)) });
        }
        std::vector<MultiNeedleMatcher::Match> matches(texts.size());
        matcher().matchEach(texts, matches);
        // Only the rules that read a shell's words, every one that names a
        // program (rm, curl, nc): a line joined from a paragraph's lines says
        // no more in prose than its lines did.
        constexpr std::uint32_t shellRules = SecurityScanNeedles::credential | SecurityScanNeedles::process
            | SecurityScanNeedles::downloader | SecurityScanNeedles::remoteInstallPipe
            | SecurityScanNeedles::reverseShell | SecurityScanNeedles::networkTerm | SecurityScanNeedles::filesystem
            | SecurityScanNeedles::removal;
        for (std::size_t k = 0; k < texts.size(); ++k) {
            if (!(matches[k].groups & shellRules) && matches[k].ascii)
                continue;
            m_index = spans[k].first;
            m_spanFirst = spans[k].first;
            m_spanLast = spans[k].second;
            MultiNeedleMatcher::Match match = matches[k];
            QByteArray lowered;
            if (!match.ascii && !onlyLatin1LettersBesideAscii(texts[k]) && m_normalizes) {
                lowered = QString::fromUtf8(texts[k]).normalized(QString::NormalizationForm_KC).toLower().toUtf8();
                match = matcher().match(lowered);
            }
            // A line joined from several is a comment only where every
            // line it was joined from is one (a comment's last line may
            // carry on into live code).
            const std::size_t first = spans[k].first;
            const std::size_t last = spans[k].second;
            applyRules(texts[k], matches[k].ascii, match.groups & shellRules, [&]() -> CommentLanguageSet {
                CommentLanguageSet languages = judgeCommentAgain(first);
                for (std::size_t at = first + 1; languages && at <= last; ++at)
                    languages = CommentLanguageSet(languages & judgeCommentAgain(at));
                return languages;
            });
        }
        m_again = false;
    }

private:
    // The comment reading walks forward only; the lines read again are
    // judged by one of their own, from the file's start.
    CommentLanguageSet judgeCommentAgain(std::size_t index)
    {
        if (m_data)
            return 0;
        if (!m_againComments)
            m_againComments.emplace(
                CommentLanguages::readersOfFile(m_relativePath, m_text, m_executable, 0, m_firstReadFence), m_lines);
        return m_againComments->isCommentLine(index) ? m_againComments->commentLanguages() : 0;
    }

    CommentLanguageSet judgeComment(std::size_t index)
    {
        // Nothing in data is a comment: a loader may run any of it.
        if (m_data)
            return 0;
        // Made at the first line a rule asks about: most files have none.
        // Whether the package reads its own text is judged once it is all walked.
        if (!m_comments)
            m_comments.emplace(
                CommentLanguages::readersOfFile(m_relativePath, m_text, m_executable, 0, m_firstReadFence), m_lines);
        return m_comments->isCommentLine(index) ? m_comments->commentLanguages() : 0;
    }

    // judgeComment: the languages the line is a comment in (0: live), asked
    // only when a rule needs it.
    template <typename JudgeComment>
    void applyRules(QByteArrayView line, bool ascii, std::uint32_t g, const JudgeComment &judgeComment)
    {
        const bool stealthy = g & stealth;
        const bool agent = g & agentName;
        const bool commandy = g & command;
        std::optional<CommentLanguageSet> commentLanguages;
        const auto addCommentable = [&](const CommentableRule &rule) {
            if (!commentLanguages)
                commentLanguages = judgeComment();
            if (!*commentLanguages) {
                add(line, rule.live);
                return;
            }
            if (add(line, rule.comment))
                m_lowered.append({ m_findings.size() - 1, *commentLanguages });
        };
        using namespace SecurityCategory;

        if (g & SecurityScanNeedles::promptInjection)
            add(line,
                { SecurityCategory::promptInjection, S::critical, "prompt", 0.90,
                    "Potential prompt-injection language targets the agent's instruction hierarchy." });
        if ((g & hiddenPromptPhrase) || ((g & promptWord) && (g & hiddenPromptMarker)))
            add(line,
                { hiddenPrompt, stealthy || commandy ? S::critical : S::high, "prompt", 0.88,
                    "Skill text appears to hide or bury prompt instructions from the reviewer or user." });
        if (stealthy && (agent || commandy))
            add(line,
                { stealthCommand, S::critical, "prompt", 0.90,
                    "Instruction suggests running agent or command behavior quietly, in the background, "
                    "or without user awareness." });
        if (agent && ((g & agentLaunch) || commandy))
            add(line,
                { agentCommandLaunch, commandy ? S::critical : S::high, "agent-activation",
                    commandy ? 0.90 : 0.82,
                    "Instruction or code may launch Claude, Codex, Gemini, or another agent/CLI to run work "
                    "outside the reviewer's direct action." });
        // A file of settings is asked for every shape, whatever needle its line holds.
        if (((g & credential) || m_settingsFile)
            && (holdsKnownToken(line, g & credential)
                || ((g & credential) && namesASecret(line) && !namesASecretWithoutValue(line))))
            add(line,
                { credentialPattern, S::high, "credentials", 0.80,
                    "Possible credential or token material appears in the package." });
        else if (m_settingsFile && assignsHighEntropyValue(line))
            add(line,
                { credentialPattern, S::notice, "credentials", 0.60,
                    "A setting holds a long high-entropy value, which may be a key or token." });
        if (g & SecurityScanNeedles::reverseShell) {
            std::optional<ReverseShell::Found> shell = ReverseShell::inLine(line);
            if (!shell && m_fileShell && m_fileShellLine == m_index)
                shell = m_fileShell->found;
            if (shell)
                add(line,
                    { processExecution, shell->loopbackOnly ? S::high : S::critical, "process", 0.92,
                        shell->loopbackOnly
                            ? "A shell is handed to a network connection on this machine (a reverse or bind shell)."
                            : "A shell is handed to a network connection: whoever is at the other end runs "
                              "commands here (a reverse or bind shell)." });
        }
        if (g & dynamicCode)
            add(line,
                { dynamicCodeExecution, S::high, "code-pattern", 0.82,
                    "Code can dynamically evaluate strings as executable code." });
        if (g & process)
            addCommentable(processRules);
        if (g & downloader) {
            if (DownloadRun::runsDownload(line))
                addCommentable(downloadRunRules);
            else if (g & remoteInstallPipe)
                add(line, downloadRunRules.comment);
        }
        if ((g & networkTerm) || ((g & urlScheme) && (g & networkIntent)))
            addCommentable(networkRules);
        if ((g & filesystem) || ((g & removal) && RecursiveRemoval::in(line)))
            addCommentable(filesystemRules);
        // How readable a line is says nothing of a data file's bytes, nor of
        // a line as the shell reads it.
        if (m_data || m_again)
            return;
        if (looksBase64Like(line, ascii))
            add(line,
                { encodedPayload, S::high, "obfuscation", 0.72,
                    "Long encoded-looking payload may hide behavior." });
        if (looksMinified(line, ascii))
            add(line,
                { minifiedOrObfuscated, S::notice, "obfuscation", 0.65,
                    "Very long low-whitespace line is hard to review." },
                minifiedSnippetLength);
    }

    // Whether the finding was added: a line read again as a shell reads it
    // adds none that its bytes as written gave already.
    bool add(QByteArrayView line, const Rule &rule, qsizetype snippetCharacters = snippetLength)
    {
        if (m_again
            && std::any_of(m_findings.cbegin() + m_firstOwn, m_findings.cend(), [&](const SecurityFinding &one) {
                   return one.line && *one.line > qint64(m_spanFirst) && *one.line <= qint64(m_spanLast) + 1
                       && one.category == rule.category && one.severity == rule.severity;
               }))
            return false;
        SecurityFinding finding;
        finding.id = QUuid::createUuid();
        finding.severity = rule.severity;
        finding.category = rule.category;
        finding.filePath = m_relativePath;
        finding.line = static_cast<qint64>(m_index) + 1;
        // A line read again is shown as the file has it.
        finding.snippet = leadingCharacters(m_again ? m_lines[m_index].text : line, snippetCharacters);
        finding.context = context();
        finding.reason = QString::fromUtf8(rule.reason);
        finding.detector = QString::fromLatin1(rule.detector);
        finding.confidence = rule.confidence;
        m_findings.append(std::move(finding));
        return true;
    }

    // "n | line" for the lines around the current one, cut to 2000 characters.
    QString context()
    {
        if (m_contextIndex == m_index)
            return m_context;
        const std::size_t first = m_index >= contextRadius ? m_index - contextRadius : 0;
        const std::size_t last = std::min(m_index + contextRadius, m_lines.size() - 1);
        qsizetype size = 0;
        for (std::size_t k = first; k <= last; ++k)
            size += m_lines[k].text.size() + 24;
        QByteArray joined(size, Qt::Uninitialized);
        char *out = joined.data();
        for (std::size_t k = first; k <= last; ++k) {
            if (k != first)
                *out++ = '\n';
            out = std::to_chars(out, out + 20, k + 1).ptr;
            std::memcpy(out, " | ", 3);
            out += 3;
            std::memcpy(out, m_lines[k].text.data(), static_cast<std::size_t>(m_lines[k].text.size()));
            out += m_lines[k].text.size();
        }
        joined.truncate(out - joined.data());
        m_contextIndex = m_index;
        m_context = leadingCharacters(joined, contextLength);
        return m_context;
    }

    QByteArrayView m_text;
    const std::vector<qsizetype> *m_needleEnds;
    bool m_data;
    bool m_normalizes;
    const QString &m_relativePath;
    bool m_settingsFile;
    bool m_executable;
    QList<SecurityFinding> &m_findings;
    QList<LoweredFinding> &m_lowered;
    FirstReadFence &m_firstReadFence;
    std::vector<SourceLine> m_lines;
    qsizetype m_firstOwn = 0;
    // Reading the lines again as a shell reads their words, a line joined
    // from the scanner's lines m_spanFirst to m_spanLast.
    bool m_again = false;
    std::size_t m_spanFirst = 0;
    std::size_t m_spanLast = 0;
    std::optional<CommentLineDetector> m_comments;
    std::optional<CommentLineDetector> m_againComments;
    std::size_t m_index = 0;
    std::optional<ReverseShell::FoundAt> m_fileShell;
    std::size_t m_fileShellLine = static_cast<std::size_t>(-1);
    std::size_t m_contextIndex = static_cast<std::size_t>(-1);
    QString m_context;
};

} // namespace

void scanTextLowering(QByteArrayView utf8Text, const QString &relativePath, QList<SecurityFinding> &findings,
    bool executable, QList<LoweredFinding> &lowered, FirstReadFence &firstReadFence, bool acrossLines)
{
    LineScan scan(utf8Text, relativePath, executable, findings, lowered, firstReadFence);
    scan.run();
    if (const std::optional<ShellWords::Reading> reading = ShellWords::read(utf8Text, false))
        scan.runShellReading(*reading);
    if (acrossLines) {
        for (const ShellWords::Reading &reading : ShellWords::readAcrossLines(utf8Text, false))
            scan.runShellReading(reading);
    }
}

void scanData(QByteArrayView bytes, const QString &relativePath, QList<SecurityFinding> &findings)
{
    // Most data holds no needle at all: one pass over it settles that. Only
    // Python reads a name in another form ("ｏｓ.ｓｙｓｔｅｍ"), and only from
    // a file that is UTF-8 throughout.
    std::vector<qsizetype> needleEnds;
    const MultiNeedleMatcher::Match whole = matcher().match(bytes, needleEnds);
    const bool utf8 = !whole.ascii && bytes.isValidUtf8();
    // A shell given the file (sh logo.gif) reads its words as ShellWords does.
    const std::optional<ShellWords::Reading> reading = ShellWords::read(bytes, false);
    // And across lines: a shell given the file reads its quotes so,
    // whatever bytes stand before (a GIF's header with high bytes).
    const std::vector<ShellWords::Reading> across = ShellWords::readAcrossLines(bytes, false);
    if (!whole.groups && !utf8 && !reading && across.empty())
        return;
    QList<LoweredFinding> lowered;
    FirstReadFence firstReadFence(bytes);
    LineScan scan(bytes, relativePath, false, findings, lowered, firstReadFence,
        utf8 ? DataReading::utf8 : DataReading::bytes, &needleEnds);
    if (whole.groups || utf8)
        scan.run();
    if (reading)
        scan.runShellReading(*reading);
    for (const ShellWords::Reading &one : across)
        scan.runShellReading(one);
}

void scanText(
    QByteArrayView utf8Text, const QString &relativePath, QList<SecurityFinding> &findings, bool executable)
{
    QList<LoweredFinding> lowered;
    FirstReadFence firstReadFence(utf8Text);
    scanTextLowering(utf8Text, relativePath, findings, executable, lowered, firstReadFence);
    if (lowered.isEmpty())
        return;
    // The file alone is the package.
    PackageSelfReading alone;
    alone.add(relativePath, QByteArray::fromRawData(utf8Text.data(), utf8Text.size()), firstReadFence);
    CommentLanguageSet asked = 0;
    for (const LoweredFinding &one : lowered)
        asked |= one.languages;
    raiseLowered(findings, lowered, alone.languagesReadingThemselves(asked));
}

QString snippetOfLine(QByteArrayView line)
{
    return leadingCharacters(line, snippetLength);
}

void raiseLowered(SecurityFinding &finding)
{
    for (const CommentableRule &rule : commentableRules) {
        if (finding.category != rule.comment.category)
            continue;
        finding.category = rule.live.category;
        finding.severity = rule.live.severity;
        finding.detector = QString::fromLatin1(rule.live.detector);
        finding.confidence = rule.live.confidence;
        finding.reason = QString::fromUtf8(rule.live.reason);
        return;
    }
}

void raiseLowered(QList<SecurityFinding> &findings, const QList<LoweredFinding> &lowered,
    CommentLanguageSet readingThemselves)
{
    if (!readingThemselves)
        return;
    for (const LoweredFinding &one : lowered) {
        if (one.languages & readingThemselves)
            raiseLowered(findings[one.index]);
    }
}

} // namespace SkillSecurityScanner
