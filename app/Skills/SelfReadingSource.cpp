#include "Skills/SelfReadingSource.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

namespace SelfReadingSource {
namespace {

// Names through which a Python program reaches its own file or source.
constexpr std::array pythonWords { "__file__", "__loader__", "__spec__", "__cached__", "inspect", "linecache",
    "traceback", "argv", "orig_argv", "_getframe", "f_code", "co_filename", "tb_frame", "f_back", "gi_frame",
    "cr_frame", "ag_frame", "get_source", "get_data" };
// Names a JavaScript program reaches its own file or text through. A function's
// text, comments and all, comes back from String(f), so that reading is kept
// apart (JavaScriptCommentReader keeps lines inside functions live).
constexpr std::array javascriptWords { "__filename", "__dirname", "argv", "execArgv", "mainModule",
    "currentScript", "callee", "caller", "arguments", "stack", "getFileName", "prepareStackTrace",
    "captureStackTrace" };
// Dotted names, each word anywhere: "sys.modules", "from sys import modules".
constexpr std::array<std::pair<const char *, const char *>, 1> pythonPairs { { { "sys", "modules" } } };
constexpr std::array<std::pair<const char *, const char *>, 4> javascriptPairs { {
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

// Each word of the text, in turn, until visit says true.
template <typename Visit>
bool anyWord(QByteArrayView text, const Visit &visit)
{
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && !isWordCharacter(text[at]))
            ++at;
        const qsizetype start = at;
        while (at < text.size() && isWordCharacter(text[at]))
            ++at;
        if (at > start && visit(text.sliced(start, at - start)))
            return true;
    }
    return false;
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
        if ((at > 0 && isWordCharacter(text[at - 1]) && text[at - 1] != '$')
            || (end < text.size() && isWordCharacter(text[end])))
            continue;
        for (qsizetype before = at - 1; before >= 0 && text[before] != '\n' && text[before] != '\r'; --before) {
            if (isQuote(text[before]))
                return true;
        }
    }
    return false;
}

template <typename Words, typename Pairs>
bool namesAny(QByteArrayView text, const Words &words, const Pairs &pairs)
{
    // Which halves of each pair were seen, as bits.
    std::array<unsigned, std::tuple_size_v<Pairs>> halves {};
    return anyWord(text, [&](QByteArrayView word) {
        for (const char *known : words) {
            if (word == QByteArrayView(known))
                return true;
        }
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            if (word == QByteArrayView(pairs[k].first))
                halves[k] |= 1;
            if (word == QByteArrayView(pairs[k].second))
                halves[k] |= 2;
            if (halves[k] == 3)
                return true;
        }
        return false;
    });
}

bool isAscii(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

bool namesItsOwnSource(QByteArrayView utf8Text, QStringView relativePath, const QList<CommentLanguage> &languages)
{
    const bool markdown = languages.contains(CommentLanguage::markdown);
    const bool python = markdown || languages.contains(CommentLanguage::python);
    const bool javascript = markdown || languages.contains(CommentLanguage::javascript);
    if (!python && !javascript)
        return false;
    // Python reads names after compatibility normalization: "__ｆｉｌｅ__" is __file__.
    QByteArray normalized;
    if (!isAscii(utf8Text))
        normalized = QString::fromUtf8(utf8Text).normalized(QString::NormalizationForm_KC).toUtf8();
    const QByteArrayView text = isAscii(utf8Text) ? utf8Text : QByteArrayView(normalized);
    const QByteArray name = relativePath.sliced(relativePath.lastIndexOf(QLatin1Char('/')) + 1).toUtf8();
    return namesFileInAString(text, name) || (python && namesAny(text, pythonWords, pythonPairs))
        || (javascript && namesAny(text, javascriptWords, javascriptPairs));
}

} // namespace SelfReadingSource
