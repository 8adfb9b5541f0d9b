#include "Skills/CommentLanguages.h"

#include "Skills/FirstReadFence.h"
#include "Skills/InterpreterLine.h"
#include "Skills/JavaScriptCommentReader.h"
#include "Skills/MarkdownCommentReader.h"
#include "Skills/PackageSelfReading.h"
#include "Skills/PythonCommentReader.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace CommentLanguages {
namespace {

struct NamedLanguage
{
    const char *name;
    CommentLanguage language;
};

// File extensions, lower case. Any other extension is a language the scanner
// does not model (or data), whatever its "#!" line says.
constexpr std::array extensions {
    NamedLanguage { "py", CommentLanguage::python },
    NamedLanguage { "pyw", CommentLanguage::python },
    NamedLanguage { "js", CommentLanguage::javascript },
    NamedLanguage { "mjs", CommentLanguage::javascript },
    NamedLanguage { "cjs", CommentLanguage::javascript },
    NamedLanguage { "md", CommentLanguage::markdown },
    NamedLanguage { "markdown", CommentLanguage::markdown },
    NamedLanguage { "mdx", CommentLanguage::markdown },
    NamedLanguage { "mkd", CommentLanguage::markdown },
};

// Interpreters a "#!" line names; python also with a version ("python3.11").
// Any other, a shell among them, is none.
constexpr std::array interpreters {
    NamedLanguage { "python", CommentLanguage::python },
    NamedLanguage { "node", CommentLanguage::javascript },
    NamedLanguage { "nodejs", CommentLanguage::javascript },
};

// Folders of the system's own programs, which a package cannot write into.
constexpr std::array systemProgramFolders { "/usr/bin/", "/usr/local/bin/", "/bin/", "/opt/" };

// Languages a fence's info string names.
constexpr std::array fenceNames {
    NamedLanguage { "python", CommentLanguage::python },
    NamedLanguage { "py", CommentLanguage::python },
    NamedLanguage { "js", CommentLanguage::javascript },
    NamedLanguage { "javascript", CommentLanguage::javascript },
    NamedLanguage { "node", CommentLanguage::javascript },
    NamedLanguage { "mjs", CommentLanguage::javascript },
    NamedLanguage { "cjs", CommentLanguage::javascript },
};

// Extensions of files a JavaScript runtime runs that are not read for
// comments: a helper among them can still read the package's own text.
constexpr std::array javascriptDialects { "ts", "mts", "cts", "tsx", "jsx" };

// Extensions naming a language or data format other than Python and
// JavaScript. A file with any other extension, or none, may be a module of
// either: node loads "lib/h" or "lib/h.txt" as JavaScript, and Python can
// import or run it under any name.
constexpr std::array otherLanguageExtensions { "sh", "bash", "zsh", "ksh", "dash", "fish", "rb", "pl", "pm",
    "php", "ps1", "psm1", "psd1", "bat", "cmd", "lua", "go", "rs", "c", "h", "cc", "cpp", "cxx", "hpp", "hh",
    "java", "kt", "kts", "swift", "cs", "scala", "r", "json", "jsonc", "yaml", "yml", "toml", "ini", "cfg",
    "conf", "xml", "html", "htm", "css", "scss", "sass", "less", "svg", "csv", "tsv", "sql", "lock", "png",
    "jpg", "jpeg", "gif", "webp", "ico", "pdf" };

// Whole names of files that make, Docker and the like read in their own
// language, with or without a "#!" line.
constexpr std::array unmodelledNames { "makefile", "gnumakefile", "dockerfile", "containerfile", "rakefile",
    "gemfile", "podfile", "vagrantfile", "brewfile", "procfile", "justfile" };

CommentLanguage lookUp(QByteArrayView lowerName, const auto &table)
{
    for (const NamedLanguage &entry : table) {
        if (lowerName == QByteArrayView(entry.name))
            return entry.language;
    }
    return CommentLanguage::none;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// ASCII letters lower-cased; short words (every name looked up is) without
// allocating, since every fence of a document is looked up.
class LowerCaseWord
{
public:
    explicit LowerCaseWord(QByteArrayView word)
    {
        if (word.size() > qsizetype(sizeof m_short)) {
            m_long = word.toByteArray().toLower();
            m_view = m_long;
            return;
        }
        for (qsizetype k = 0; k < word.size(); ++k) {
            const char c = word[k];
            m_short[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        m_view = QByteArrayView(m_short, word.size());
    }
    QByteArrayView view() const { return m_view; }

private:
    char m_short[32] = {};
    QByteArray m_long;
    QByteArrayView m_view;
};

CommentLanguage ofInterpreter(QByteArrayView program)
{
    const LowerCaseWord word(program);
    const QByteArrayView lower = word.view();
    if (const CommentLanguage found = lookUp(lower, interpreters); found != CommentLanguage::none)
        return found;
    QByteArrayView unversioned = lower;
    while (!unversioned.isEmpty()
        && (std::isdigit(static_cast<unsigned char>(unversioned.back())) || unversioned.back() == '.'))
        unversioned.chop(1);
    return unversioned == "python" ? CommentLanguage::python : CommentLanguage::none;
}

// Interpreter options that leave the file read as written. Others may run
// other code first or instead ("node -e", "--import", "python3 -c", "bash -i"
// with its aliases), which can read the file otherwise.
bool isHarmlessOption(CommentLanguage language, QByteArrayView option)
{
    const auto onlyLetters = [&](const char *letters) {
        return option.size() > 1 && option.front() == '-'
            && std::all_of(
                option.begin() + 1, option.end(), [&](char c) { return c != 0 && std::strchr(letters, c); });
    };
    switch (language) {
    case CommentLanguage::python:
        return onlyLetters("uBEsSIObqx");
    case CommentLanguage::javascript:
        for (const char *known : { "--no-warnings", "--no-deprecation", "--enable-source-maps",
                 "--trace-warnings", "--trace-uncaught" }) {
            if (option == known)
                return true;
        }
        return false;
    case CommentLanguage::markdown:
    case CommentLanguage::none:
        break;
    }
    return false;
}

QByteArrayView baseName(QByteArrayView path)
{
    return path.sliced(path.lastIndexOf('/') + 1);
}

// An absolute path into the system's program folders, with no empty, "."
// or ".." component that could lead elsewhere.
bool isSystemProgramPath(QByteArrayView path)
{
    const bool inProgramFolder
        = std::any_of(systemProgramFolders.begin(), systemProgramFolders.end(), [&](const char *folder) {
              return path.startsWith(folder) && path.size() > qsizetype(std::strlen(folder));
          });
    if (!inProgramFolder)
        return false;
    for (qsizetype at = 1; at <= path.size();) {
        qsizetype end = path.indexOf('/', at);
        if (end < 0)
            end = path.size();
        const QByteArrayView piece = path.sliced(at, end - at);
        if (piece.isEmpty() || piece == "." || piece == "..")
            return false;
        at = end + 1;
    }
    return true;
}

} // namespace

std::optional<CommentLanguage> ofFileName(QStringView relativePath)
{
    const QByteArray name
        = relativePath.sliced(relativePath.lastIndexOf(QLatin1Char('/')) + 1).toUtf8().toLower();
    for (const char *whole : unmodelledNames) {
        if (name == whole)
            return CommentLanguage::none;
    }
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        return std::nullopt;
    return lookUp(QByteArrayView(name).sliced(dot + 1), extensions);
}

std::optional<CommentLanguage> ofInterpreterLine(QByteArrayView firstLine)
{
    if (!firstLine.startsWith("#!"))
        return std::nullopt;
    // The kernel hands everything up to the LF to the program: a CR, a tab
    // or any other control byte is part of a word there, and env -S splits
    // at some of them. Only a line printable ASCII throughout, whole within
    // what every kernel reads, is read here.
    const qsizetype lineEnd = firstLine.indexOf('\n');
    const QByteArrayView line = lineEnd < 0 ? firstLine : firstLine.first(lineEnd);
    if (line.size() > longestInterpreterLine
        || !std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
        return CommentLanguage::none;
    QList<QByteArrayView> words;
    for (qsizetype at = 2; at < line.size();) {
        qsizetype end = line.indexOf(' ', at);
        if (end < 0)
            end = line.size();
        if (end > at)
            words.append(line.sliced(at, end - at));
        at = end + 1;
    }
    // A program named by a relative path, or through a folder the package
    // may reach (/proc/self/cwd, /tmp, a home folder), may be the package's own.
    if (words.isEmpty() || !isSystemProgramPath(words.first()))
        return CommentLanguage::none;
    qsizetype next = 1;
    QByteArrayView program = baseName(words.first());
    if (program == "env") {
        // env with no option of its own, looking a plain name up, or given a system path.
        if (words.size() < 2)
            return CommentLanguage::none;
        const QByteArrayView named = words[1];
        const bool plainName = !named.contains('/') && !named.contains('=') && !named.startsWith('-');
        if (!plainName && !isSystemProgramPath(named))
            return CommentLanguage::none;
        program = baseName(named);
        next = 2;
    }
    const CommentLanguage language = ofInterpreter(program);
    for (qsizetype k = next; k < words.size(); ++k) {
        if (!isHarmlessOption(language, words[k]))
            return CommentLanguage::none;
    }
    return language;
}

CommentLanguage ofFenceInfo(QByteArrayView info)
{
    qsizetype start = 0;
    while (start < info.size() && isBlank(info[start]))
        ++start;
    qsizetype end = start;
    while (end < info.size() && !isBlank(info[end]))
        ++end;
    const QByteArrayView word = info.sliced(start, end - start);
    if (const CommentLanguage found = lookUp(LowerCaseWord(word).view(), fenceNames);
        found != CommentLanguage::none)
        return found;
    return ofInterpreter(word) == CommentLanguage::python ? CommentLanguage::python : CommentLanguage::none;
}

bool namesReadLanguage(QByteArrayView info)
{
    return ofFenceInfo(info) != CommentLanguage::none;
}

CommentLanguage ofFencedBlock(const MarkdownFencedBlock &block)
{
    const CommentLanguage named = ofFenceInfo(block.language);
    if (named == CommentLanguage::none || block.lines.isEmpty())
        return named;
    const std::optional<CommentLanguage> started = ofInterpreterLine(block.lines.first());
    return !started || *started == named ? named : CommentLanguage::none;
}

std::optional<qsizetype> firstReadFence(QByteArrayView utf8Text)
{
    std::optional<qsizetype> first;
    // std::string_view finds by memchr on the first byte, rare in prose.
    const std::string_view text(utf8Text.data(), static_cast<std::size_t>(utf8Text.size()));
    const auto find = [&](const char *marker, qsizetype from) {
        const std::size_t at = text.find(marker, static_cast<std::size_t>(from));
        return at == std::string_view::npos ? qsizetype(-1) : qsizetype(at);
    };
    for (const char *marker : { "```", "~~~" }) {
        for (qsizetype at = find(marker, 0); at >= 0 && (!first || at < *first); at = find(marker, at)) {
            const qsizetype opening = at;
            const char fence = utf8Text[at];
            while (at < utf8Text.size() && utf8Text[at] == fence)
                ++at;
            qsizetype end = at;
            while (end < utf8Text.size() && utf8Text[end] != '\n' && utf8Text[end] != '\r')
                ++end;
            const QByteArrayView info = utf8Text.sliced(at, end - at);
            // "py&#116;hon" and "py\\thon" are both "python" to CommonMark.
            if (info.contains('&') || info.contains('\\') || ofFenceInfo(info) != CommentLanguage::none) {
                first = opening;
                break;
            }
            at = end;
        }
    }
    return first;
}

bool mayHoldReadFence(QByteArrayView utf8Text)
{
    return firstReadFence(utf8Text).has_value();
}

CommentLanguageSet programLanguagesOf(QStringView relativePath, QByteArrayView firstLine)
{
    CommentLanguageSet languages = 0;
    if (const std::optional<CommentLanguage> named = ofFileName(relativePath))
        languages |= *named == CommentLanguage::none ? 0 : languageBit(*named);
    const QString name = relativePath.sliced(relativePath.lastIndexOf(QLatin1Char('/')) + 1).toString();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QByteArray extension
        = dot < 0 ? QByteArray() : QStringView(name).sliced(dot + 1).toUtf8().toLower();
    for (const char *dialect : javascriptDialects) {
        if (dot >= 0 && extension == dialect)
            languages |= languageBit(CommentLanguage::javascript);
    }
    const auto named = [&](const auto &table) {
        return std::any_of(table.begin(), table.end(), [&](const auto &entry) {
            if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, NamedLanguage>)
                return extension == entry.name;
            else
                return extension == entry;
        });
    };
    // A file no extension places in another language may be a module of either.
    if (dot < 0 || !(named(extensions) || named(javascriptDialects) || named(otherLanguageExtensions)))
        languages |= languageBit(CommentLanguage::python) | languageBit(CommentLanguage::javascript);
    if (const std::optional<InterpreterLine> line = InterpreterLine::read(firstLine)) {
        const CommentLanguage started = ofInterpreter(line->program);
        languages |= started == CommentLanguage::none ? 0 : languageBit(started);
    }
    return languages;
}

CommentLanguageSet loaderLanguagesOf(QStringView relativePath, QByteArrayView firstLine)
{
    CommentLanguageSet languages = 0;
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = relativePath.lastIndexOf(QLatin1Char('.'));
    if (dot > slash + 1) {
        const QByteArray extension = relativePath.sliced(dot + 1).toUtf8().toLower();
        const CommentLanguage named = lookUp(extension, extensions);
        if (named == CommentLanguage::python || named == CommentLanguage::javascript)
            languages |= languageBit(named);
        for (const char *dialect : javascriptDialects) {
            if (extension == dialect)
                languages |= languageBit(CommentLanguage::javascript);
        }
    }
    if (const std::optional<InterpreterLine> line = InterpreterLine::read(firstLine)) {
        for (const QByteArrayView word : line->allBaseNames()) {
            const CommentLanguage started = ofInterpreter(word);
            languages |= started == CommentLanguage::none ? 0 : languageBit(started);
        }
    }
    return languages;
}

QList<CommentLanguage> languagesOfFile(QStringView relativePath, QByteArrayView firstLine, bool executable)
{
    // Run as a program without a "#!" line, the file is run by a shell.
    if (executable && !firstLine.startsWith("#!"))
        return {};
    QList<CommentLanguage> languages;
    for (const std::optional<CommentLanguage> &named :
        { ofFileName(relativePath), ofInterpreterLine(firstLine) }) {
        if (!named)
            continue;
        if (*named == CommentLanguage::none)
            return {};
        if (!languages.contains(*named))
            languages.append(*named);
    }
    return languages;
}

std::vector<std::unique_ptr<CommentReader>> readersOfFile(QStringView relativePath, QByteArrayView utf8Text,
    bool executable, CommentLanguageSet unread, FirstReadFence &firstReadFence)
{
    const qsizetype lineEnd = utf8Text.indexOf('\n');
    const QByteArrayView firstLine = lineEnd < 0 ? utf8Text : utf8Text.first(lineEnd);
    const QList<CommentLanguage> languages = languagesOfFile(relativePath, firstLine, executable);
    std::vector<std::unique_ptr<CommentReader>> readers;
    for (const CommentLanguage language : languages) {
        if (language != CommentLanguage::markdown) {
            // A line is a comment only when every language says so.
            if (unread & languageBit(language))
                return {};
            readers.push_back(newReader(language));
            continue;
        }
        // Prose alone: no line of it is a comment.
        const std::optional<qsizetype> opening = firstReadFence.opening();
        if (!opening)
            return {};
        readers.push_back(std::make_unique<MarkdownCommentReader>(utf8Text, unread, *opening));
    }
    return readers;
}

std::vector<std::unique_ptr<CommentReader>> readersOfFile(
    QStringView relativePath, QByteArrayView utf8Text, bool executable)
{
    FirstReadFence firstReadFence(utf8Text);
    PackageSelfReading alone;
    alone.add(
        relativePath.toString(), QByteArray::fromRawData(utf8Text.data(), utf8Text.size()), firstReadFence);
    const CommentLanguageSet unread = alone.languagesReadingThemselves(
        languageBit(CommentLanguage::python) | languageBit(CommentLanguage::javascript));
    return readersOfFile(relativePath, utf8Text, executable, unread, firstReadFence);
}

std::unique_ptr<CommentReader> newReader(CommentLanguage language)
{
    switch (language) {
    case CommentLanguage::python:
        return std::make_unique<PythonCommentReader>();
    case CommentLanguage::javascript:
        return std::make_unique<JavaScriptCommentReader>();
    case CommentLanguage::markdown:
    case CommentLanguage::none:
        break;
    }
    return nullptr;
}

} // namespace CommentLanguages
