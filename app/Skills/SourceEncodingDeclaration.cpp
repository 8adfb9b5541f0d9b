#include "Skills/SourceEncodingDeclaration.h"

#include "Skills/InterpreterLine.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

using Decoding = SourceEncodingDeclaration::Decoding;

constexpr QByteArrayView byteOrderMark("\xEF\xBB\xBF");

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAsciiAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Every name declared after "coding" and a ':' or '=' in text, with the
// blanks each language allows around the sign.
template <typename BlankBeforeSign, typename BlankAfterSign>
QList<QByteArrayView> namesAfterCoding(
    QByteArrayView text, BlankBeforeSign blankBeforeSign, BlankAfterSign blankAfterSign)
{
    QList<QByteArrayView> names;
    constexpr std::string_view word = "coding";
    for (qsizetype at = 0; at + qsizetype(word.size()) < text.size(); ++at) {
        bool matches = true;
        for (std::size_t k = 0; k < word.size() && matches; ++k)
            matches = lower(text[at + qsizetype(k)]) == word[k];
        if (!matches)
            continue;
        qsizetype sign = at + qsizetype(word.size());
        while (sign < text.size() && blankBeforeSign(text[sign]))
            ++sign;
        if (sign >= text.size() || (text[sign] != ':' && text[sign] != '='))
            continue;
        qsizetype start = sign + 1;
        while (start < text.size() && blankAfterSign(text[start]))
            ++start;
        qsizetype end = start;
        while (end < text.size() && isNameCharacter(text[end]))
            ++end;
        if (end > start)
            names.append(text.sliced(start, end - start));
    }
    return names;
}

// Python's tokenizer takes a declaration only from a line that holds a
// comment alone; "coding" follows the sign directly, blanks after it.
QList<QByteArrayView> pythonNames(QByteArrayView line)
{
    qsizetype at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\f'))
        ++at;
    if (at >= line.size() || line[at] != '#')
        return {};
    return namesAfterCoding(
        line.sliced(at + 1), [](char) { return false; }, [](char c) { return c == ' ' || c == '\t'; });
}

// Ruby allows blanks on both sides of the sign ("# Coding : binary").
QList<QByteArrayView> rubyNames(QByteArrayView line)
{
    const qsizetype hash = line.indexOf('#');
    if (hash < 0)
        return {};
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; };
    return namesAfterCoding(line.sliced(hash + 1), blank, blank);
}

// The tokenizer's own shortcut for the two encodings it reads itself: only
// the first twelve characters count, "_" as "-", any letter case.
QByteArray tokenizerNormalName(QByteArrayView name)
{
    QByteArray normal;
    for (qsizetype at = 0; at < std::min<qsizetype>(name.size(), 12); ++at)
        normal.append(name[at] == '_' ? '-' : lower(name[at]));
    if (normal == "utf-8" || normal.startsWith("utf-8-"))
        return "utf-8";
    for (const char *latin1 : { "latin-1", "iso-8859-1", "iso-latin-1" }) {
        if (normal == latin1 || normal.startsWith(QByteArray(latin1) + '-'))
            return "iso-8859-1";
    }
    return name.toByteArray();
}

// The codec registry's spelling: lower case, each run of characters other
// than letters, digits and dots one "_", none at either end.
QByteArray registryName(QByteArrayView name)
{
    QByteArray normal;
    bool punctuation = false;
    for (const char c : name) {
        const char l = lower(c);
        if (isAsciiAlphanumeric(l) || l == '.') {
            if (punctuation && !normal.isEmpty())
                normal.append('_');
            normal.append(l);
            punctuation = false;
        } else {
            punctuation = true;
        }
    }
    return normal;
}

struct Alias
{
    const char *name;
    Decoding decoding;
};

// The aliases of Python's utf_8, ascii and latin_1 codecs (encodings.aliases);
// every other codec is unsupported, so its aliases need not be known.
constexpr std::array pythonAliases {
    Alias { "646", Decoding::utf8 },
    Alias { "ansi_x3.4_1968", Decoding::utf8 },
    Alias { "ansi_x3_4_1968", Decoding::utf8 },
    Alias { "ansi_x3.4_1986", Decoding::utf8 },
    Alias { "cp367", Decoding::utf8 },
    Alias { "csascii", Decoding::utf8 },
    Alias { "ibm367", Decoding::utf8 },
    Alias { "iso646_us", Decoding::utf8 },
    Alias { "iso_646.irv_1991", Decoding::utf8 },
    Alias { "iso_ir_6", Decoding::utf8 },
    Alias { "us", Decoding::utf8 },
    Alias { "us_ascii", Decoding::utf8 },
    Alias { "8859", Decoding::latin1 },
    Alias { "cp819", Decoding::latin1 },
    Alias { "csisolatin1", Decoding::latin1 },
    Alias { "ibm819", Decoding::latin1 },
    Alias { "iso8859", Decoding::latin1 },
    Alias { "iso8859_1", Decoding::latin1 },
    Alias { "iso_8859_1", Decoding::latin1 },
    Alias { "iso_8859_1_1987", Decoding::latin1 },
    Alias { "iso_ir_100", Decoding::latin1 },
    Alias { "l1", Decoding::latin1 },
    Alias { "latin", Decoding::latin1 },
    Alias { "latin1", Decoding::latin1 },
    Alias { "u8", Decoding::utf8 },
    Alias { "utf", Decoding::utf8 },
    Alias { "utf8", Decoding::utf8 },
    Alias { "utf8_ucs2", Decoding::utf8 },
    Alias { "utf8_ucs4", Decoding::utf8 },
    Alias { "cp65001", Decoding::utf8 },
};

// The codec modules themselves, found by their own name when no alias matches.
constexpr std::array pythonModules {
    Alias { "utf_8", Decoding::utf8 },
    Alias { "ascii", Decoding::utf8 },
    Alias { "latin_1", Decoding::latin1 },
};

const Alias *find(const auto &table, QByteArrayView name)
{
    for (const Alias &entry : table) {
        if (name == QByteArrayView(entry.name))
            return &entry;
    }
    return nullptr;
}

// Ruby's names of UTF-8, US-ASCII and ASCII-8BIT, lower case. "locale",
// "external" and "filesystem" follow the machine's settings: unsupported.
constexpr std::array rubyNamesAsToday { "utf-8", "cp65001", "us-ascii", "ascii", "ansi_x3.4-1968", "646",
    "ascii-8bit", "binary" };

QByteArray lowerExtension(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QByteArray() : fileName.sliced(dot + 1).toUtf8().toLower();
}

// Any word of the "#!" line counts ("env -u X python3" runs python3 too).
bool namedByInterpreterLine(QByteArrayView text, bool (*names)(const QByteArray &lowerWord))
{
    const std::optional<InterpreterLine> line = InterpreterLine::read(text);
    if (!line)
        return false;
    const QList<QByteArrayView> words = line->allBaseNames();
    return std::any_of(words.cbegin(), words.cend(),
        [&](QByteArrayView word) { return names(word.toByteArray().toLower()); });
}

bool readByPython(QStringView fileName, QByteArrayView text)
{
    const QByteArray extension = lowerExtension(fileName);
    return extension == "py" || extension == "pyw"
        || namedByInterpreterLine(text,
            [](const QByteArray &word) { return word.startsWith("python") || word.startsWith("pypy"); });
}

// Ruby reads its magic comment in scripts and in the files its tools load
// as Ruby (Gemfile, Rakefile, a gemspec).
bool readByRuby(QStringView fileName, QByteArrayView text)
{
    static const QList<QByteArray> extensions { "rb", "rbw", "rake", "gemspec", "ru" };
    static const QList<QByteArray> names { "gemfile", "rakefile", "podfile", "vagrantfile", "brewfile",
        "guardfile" };
    return extensions.contains(lowerExtension(fileName)) || names.contains(fileName.toUtf8().toLower())
        || namedByInterpreterLine(text, [](const QByteArray &word) { return word.contains("ruby"); });
}

// The first two lines, ended where the interpreter ends them: Python at LF,
// CR LF and a lone CR; lfOnly for Ruby, whose lines hold any lone CR.
std::array<QByteArrayView, 2> firstTwoLines(QByteArrayView text, bool lfOnly)
{
    std::array<QByteArrayView, 2> lines;
    qsizetype at = 0;
    for (QByteArrayView &line : lines) {
        qsizetype end = at;
        while (end < text.size() && text[end] != '\n' && (lfOnly || text[end] != '\r'))
            ++end;
        line = text.sliced(at, end - at);
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        at = std::min(end + 1, text.size());
    }
    return lines;
}

SourceEncodingDeclaration ofNames(const QList<QByteArrayView> &names, Decoding (*decodingOf)(QByteArrayView))
{
    SourceEncodingDeclaration declaration;
    for (const QByteArrayView name : names) {
        const Decoding decoding = decodingOf(name);
        if (declaration.name.isEmpty() || decoding == Decoding::unsupported) {
            declaration.decoding = decoding;
            declaration.name = name.toByteArray();
        }
        if (decoding == Decoding::unsupported)
            break;
    }
    return declaration;
}

// The first declaration wins, unless a later one is unsupported.
SourceEncodingDeclaration either(
    const SourceEncodingDeclaration &first, const SourceEncodingDeclaration &second)
{
    if (first.decoding == Decoding::unsupported)
        return first;
    if (second.decoding == Decoding::unsupported || first.name.isEmpty())
        return second;
    return first;
}

} // namespace

SourceEncodingDeclaration SourceEncodingDeclaration::ofFile(QStringView fileName, QByteArrayView bytes)
{
    const bool marked = bytes.startsWith(byteOrderMark);
    const QByteArrayView text = marked ? bytes.sliced(byteOrderMark.size()) : bytes;
    SourceEncodingDeclaration declaration;
    if (readByPython(fileName, text)) {
        const auto lines = firstTwoLines(text, false);
        declaration = ofPythonLine(lines[0], marked);
        if (pythonReadsSecondLineAfter(lines[0]))
            declaration = either(declaration, ofPythonLine(lines[1], marked));
    }
    if (readByRuby(fileName, text)) {
        const auto lines = firstTwoLines(text, true);
        for (const QByteArrayView line : lines)
            declaration
                = either(declaration, ofNames(rubyNames(line), &SourceEncodingDeclaration::rubyDecoding));
    }
    return declaration;
}

SourceEncodingDeclaration SourceEncodingDeclaration::ofPythonLine(
    QByteArrayView line, bool afterByteOrderMark)
{
    const QList<QByteArrayView> names = pythonNames(line);
    if (afterByteOrderMark) {
        // Python refuses a byte-order mark before any other name.
        for (const QByteArrayView name : names) {
            if (tokenizerNormalName(name) != "utf-8")
                return { Decoding::unsupported, name.toByteArray() };
        }
    }
    return ofNames(names, &SourceEncodingDeclaration::pythonDecoding);
}

bool SourceEncodingDeclaration::pythonReadsSecondLineAfter(QByteArrayView firstLine)
{
    qsizetype at = 0;
    while (at < firstLine.size() && (firstLine[at] == ' ' || firstLine[at] == '\t' || firstLine[at] == '\f'))
        ++at;
    return at == firstLine.size() || firstLine[at] == '#';
}

SourceEncodingDeclaration::Decoding SourceEncodingDeclaration::pythonDecoding(QByteArrayView name)
{
    const QByteArray normal = tokenizerNormalName(name);
    if (normal == "utf-8")
        return Decoding::utf8;
    if (normal == "iso-8859-1")
        return Decoding::latin1;
    const QByteArray registered = registryName(normal);
    const Alias *found = find(pythonAliases, registered);
    if (!found)
        found = find(pythonAliases, QByteArray(registered).replace('.', '_'));
    if (!found)
        found = find(pythonModules, registered);
    return found ? found->decoding : Decoding::unsupported;
}

SourceEncodingDeclaration::Decoding SourceEncodingDeclaration::rubyDecoding(QByteArrayView name)
{
    QByteArray normal = name.toByteArray().toLower();
    // Emacs's line-end suffixes, which Ruby drops.
    for (const char *suffix : { "-unix", "-dos", "-mac" }) {
        if (normal.endsWith(suffix)) {
            normal.chop(qsizetype(qstrlen(suffix)));
            break;
        }
    }
    for (const char *asToday : rubyNamesAsToday) {
        if (normal == asToday)
            return Decoding::utf8;
    }
    return Decoding::unsupported;
}

QByteArray SourceEncodingDeclaration::utf8Text(const QByteArray &bytes) const
{
    if (decoding == Decoding::latin1)
        return QString::fromLatin1(bytes).toUtf8();
    return bytes;
}
