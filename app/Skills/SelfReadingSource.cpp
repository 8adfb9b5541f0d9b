#include "Skills/SelfReadingSource.h"

#include <QByteArray>
#include <QString>

#include <string_view>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace SelfReadingSource {
namespace {

// Names through which a Python program reaches its own file or source, sorted.
constexpr std::array<std::string_view, 19> pythonWords { "__cached__", "__file__", "__loader__", "__spec__",
    "_getframe", "ag_frame", "argv", "co_filename", "cr_frame", "f_back", "f_code", "get_data", "get_source",
    "gi_frame", "inspect", "linecache", "orig_argv", "tb_frame", "traceback" };
// Names a JavaScript program reaches its own file or text through, sorted. A
// function's text, comments and all, comes back from String(f), so that
// reading is kept apart (JavaScriptCommentReader keeps lines inside functions live).
constexpr std::array<std::string_view, 13> javascriptWords { "__dirname", "__filename", "arguments", "argv",
    "callee", "caller", "captureStackTrace", "currentScript", "execArgv", "getFileName", "mainModule",
    "prepareStackTrace", "stack" };
static_assert(std::is_sorted(pythonWords.begin(), pythonWords.end()));
static_assert(std::is_sorted(javascriptWords.begin(), javascriptWords.end()));
// Dotted names, each word anywhere: "sys.modules", "from sys import modules".
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> pythonPairs {
    { { "sys", "modules" } }
};
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> javascriptPairs { {
    { "import", "meta" },
    { "require", "main" },
    { "require", "cache" },
    { "module", "filename" },
} };

// Where needle next occurs in text from from on, -1 for nowhere; searched by
// its first byte (memchr), rare in most text.
qsizetype find(QByteArrayView text, QByteArrayView needle, qsizetype from)
{
    const std::string_view haystack(text.data(), static_cast<std::size_t>(text.size()));
    const std::size_t at
        = haystack.find(std::string_view(needle.data(), static_cast<std::size_t>(needle.size())),
            static_cast<std::size_t>(from));
    return at == std::string_view::npos ? -1 : static_cast<qsizetype>(at);
}

bool isWordCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
        || static_cast<unsigned char>(c) >= 0x80;
}

bool isQuote(char c)
{
    return c == '\'' || c == '"' || c == '`';
}

// The file's own name, where a quote comes before it on its line
// ('tool.py', "./lib/tool.py", f"{here}/tool.py"); a mention in prose
// ("usage: python3 tool.py") is not a read.
bool namesFileInAString(QByteArrayView text, QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype at = find(text, name, 0); at >= 0; at = find(text, name, at + 1)) {
        const qsizetype end = at + name.size();
        if ((at > 0 && isWordCharacter(text[at - 1])) || (end < text.size() && isWordCharacter(text[end])))
            continue;
        for (qsizetype before = at - 1; before >= 0 && text[before] != '\n' && text[before] != '\r';
             --before) {
            if (isQuote(text[before]))
                return true;
        }
    }
    return false;
}

// The words a language reads its own source through, and the pairs of them.
template <std::size_t WordCount, std::size_t PairCount> class SourceNames
{
public:
    constexpr SourceNames(const std::array<std::string_view, WordCount> &words,
        const std::array<std::pair<std::string_view, std::string_view>, PairCount> &pairs)
        : m_words(words)
        , m_pairs(pairs)
    {
    }

    // Takes in one word of the text; true once the text names its source.
    bool see(std::string_view word)
    {
        if (std::binary_search(m_words.begin(), m_words.end(), word))
            return true;
        for (std::size_t k = 0; k < PairCount; ++k) {
            m_halves[k] |= (word == m_pairs[k].first ? 1U : 0U) | (word == m_pairs[k].second ? 2U : 0U);
            if (m_halves[k] == 3)
                return true;
        }
        return false;
    }

private:
    const std::array<std::string_view, WordCount> &m_words;
    const std::array<std::pair<std::string_view, std::string_view>, PairCount> &m_pairs;
    std::array<unsigned, PairCount> m_halves {};
};

std::string_view view(QByteArrayView bytes)
{
    return { bytes.data(), static_cast<std::size_t>(bytes.size()) };
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code point of the escape at text[at] ("\u0066", "\u{5f}", "\U0000005f",
// "\x5f") and where it ends; nullopt when none is there.
std::optional<std::pair<char32_t, qsizetype>> escapeAt(QByteArrayView text, qsizetype at)
{
    if (at + 1 >= text.size() || text[at] != '\\')
        return std::nullopt;
    const char kind = text[at + 1];
    qsizetype digits = kind == 'x' ? 2 : kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
    if (digits == 0)
        return std::nullopt;
    qsizetype from = at + 2;
    const bool braced = kind == 'u' && from < text.size() && text[from] == '{';
    if (braced) {
        ++from;
        const qsizetype close = text.indexOf('}', from);
        if (close < 0 || close == from || close - from > 8)
            return std::nullopt;
        digits = close - from;
    }
    if (from + digits > text.size())
        return std::nullopt;
    char32_t value = 0;
    for (qsizetype k = 0; k < digits; ++k) {
        const int digit = hexValue(text[from + k]);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<char32_t>(digit);
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return std::pair { value, from + digits + (braced ? 1 : 0) };
}

// The text with its escapes read; the text itself when it has none.
QByteArray withEscapesRead(QByteArrayView text)
{
    QByteArray out;
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf('\\'); at >= 0; at = text.indexOf('\\', at + 1)) {
        const auto escape = escapeAt(text, at);
        if (!escape)
            continue;
        out += text.sliced(copied, at - copied);
        out += QString::fromUcs4(&escape->first, 1).toUtf8();
        copied = escape->second;
        at = copied - 1;
    }
    if (copied == 0)
        return QByteArray::fromRawData(text.data(), text.size());
    out += text.sliced(copied);
    return out;
}

// "/proc" as a whole path component: /proc/self/cmdline names the running script.
bool namesProc(QByteArrayView text)
{
    for (qsizetype at = find(text, "/proc", 0); at >= 0; at = find(text, "/proc", at + 1)) {
        const qsizetype end = at + 5;
        if (end == text.size() || !isWordCharacter(text[end]))
            return true;
    }
    return false;
}

template <std::size_t WordCount, std::size_t PairCount>
bool namesAnyWord(QByteArrayView text, SourceNames<WordCount, PairCount> names)
{
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && !isWordCharacter(text[at]))
            ++at;
        const qsizetype start = at;
        bool ascii = true;
        while (at < text.size() && isWordCharacter(text[at])) {
            ascii = ascii && static_cast<unsigned char>(text[at]) < 0x80;
            ++at;
        }
        const QByteArrayView word = text.sliced(start, at - start);
        if (word.isEmpty())
            continue;
        if (ascii) {
            if (names.see(view(word)))
                return true;
            continue;
        }
        // Python reads names after compatibility normalization: "__ｆｉｌｅ__" is __file__.
        const QByteArray normalized
            = QString::fromUtf8(word).normalized(QString::NormalizationForm_KC).toUtf8();
        if (names.see(view(normalized)))
            return true;
    }
    return false;
}

} // namespace

bool namesItsOwnSource(QByteArrayView utf8Text, QByteArrayView fileName, CommentLanguage language)
{
    if (language != CommentLanguage::python && language != CommentLanguage::javascript)
        return false;
    const QByteArray text = withEscapesRead(utf8Text);
    if (namesFileInAString(text, fileName) || namesProc(text))
        return true;
    if (language == CommentLanguage::python)
        return namesAnyWord(text, SourceNames(pythonWords, pythonPairs));
    return namesAnyWord(text, SourceNames(javascriptWords, javascriptPairs));
}

} // namespace SelfReadingSource
