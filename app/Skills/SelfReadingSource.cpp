#include "Skills/SelfReadingSource.h"

#include <QByteArray>
#include <QString>

#include <string_view>

#include <algorithm>
#include <array>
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
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> pythonPairs { { { "sys", "modules" } } };
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> javascriptPairs { {
    { "import", "meta" },
    { "require", "main" },
    { "require", "cache" },
    { "module", "filename" },
} };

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
    for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1)) {
        const qsizetype end = at + name.size();
        if ((at > 0 && isWordCharacter(text[at - 1])) || (end < text.size() && isWordCharacter(text[end])))
            continue;
        for (qsizetype before = at - 1; before >= 0 && text[before] != '\n' && text[before] != '\r'; --before) {
            if (isQuote(text[before]))
                return true;
        }
    }
    return false;
}

// The words a language reads its own source through, and the pairs of them.
template <std::size_t WordCount, std::size_t PairCount>
class SourceNames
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

} // namespace

bool namesItsOwnSource(QByteArrayView utf8Text, QStringView relativePath, const QList<CommentLanguage> &languages)
{
    const bool markdown = languages.contains(CommentLanguage::markdown);
    const bool python = markdown || languages.contains(CommentLanguage::python);
    const bool javascript = markdown || languages.contains(CommentLanguage::javascript);
    if (!python && !javascript)
        return false;
    const QByteArray name = relativePath.sliced(relativePath.lastIndexOf(QLatin1Char('/')) + 1).toUtf8();
    if (namesFileInAString(utf8Text, name))
        return true;
    SourceNames pythonNames(pythonWords, pythonPairs);
    SourceNames javascriptNames(javascriptWords, javascriptPairs);
    const auto names = [&](std::string_view word) {
        return (python && pythonNames.see(word)) || (javascript && javascriptNames.see(word));
    };
    qsizetype at = 0;
    while (at < utf8Text.size()) {
        while (at < utf8Text.size() && !isWordCharacter(utf8Text[at]))
            ++at;
        const qsizetype start = at;
        bool ascii = true;
        while (at < utf8Text.size() && isWordCharacter(utf8Text[at])) {
            ascii = ascii && static_cast<unsigned char>(utf8Text[at]) < 0x80;
            ++at;
        }
        const QByteArrayView word = utf8Text.sliced(start, at - start);
        if (word.isEmpty())
            continue;
        if (ascii) {
            if (names(view(word)))
                return true;
            continue;
        }
        // Python reads names after compatibility normalization: "__ｆｉｌｅ__" is __file__.
        const QByteArray normalized
            = QString::fromUtf8(word).normalized(QString::NormalizationForm_KC).toUtf8();
        if (names(view(normalized)))
            return true;
    }
    return false;
}

} // namespace SelfReadingSource
