#include "Skills/CommandWords.h"

#include <QHash>

#include <algorithm>

namespace CommandWords {
namespace {

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.' || c == '/' || c == '+';
}

bool isVariableByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A lookup at `at` ("$(command -v X)", "`which X`", quoted or not): the name
// and the lookup's end, or an empty name.
std::pair<QByteArrayView, qsizetype> lookupAt(QByteArrayView text, qsizetype at)
{
    qsizetype from = at;
    const bool quoted = text[from] == '"';
    if (quoted)
        ++from;
    if (from >= text.size())
        return {};
    const char open = text[from];
    if (open == '$') {
        if (from + 1 >= text.size() || text[from + 1] != '(')
            return {};
        from += 2;
    } else if (open == '`') {
        from += 1;
    } else {
        return {};
    }
    while (from < text.size() && text[from] == ' ')
        ++from;
    const QByteArrayView rest = text.sliced(from);
    qsizetype words = 0;
    for (const char *lookup : { "command -v ", "command -V ", "command -pv ", "which -a ", "which ", "type -p ",
             "type -P ", "type -ap ", "type -aP ", "whence -p ", "hash -t " }) {
        if (rest.startsWith(lookup)) {
            words = qstrlen(lookup);
            break;
        }
    }
    if (words == 0)
        return {};
    qsizetype nameAt = from + words;
    while (nameAt < text.size() && text[nameAt] == ' ')
        ++nameAt;
    // A quoted name ("$(command -v "python3")").
    const bool nameQuoted = nameAt < text.size() && (text[nameAt] == '"' || text[nameAt] == '\'');
    if (nameQuoted)
        ++nameAt;
    qsizetype end = nameAt;
    while (end < text.size() && isNameByte(text[end]))
        ++end;
    const QByteArrayView name = text.sliced(nameAt, end - nameAt);
    if (nameQuoted && end < text.size() && (text[end] == '"' || text[end] == '\''))
        ++end;
    // Output of the lookup sent elsewhere (2>/dev/null) changes nothing.
    while (end < text.size() && text[end] != (open == '`' ? '`' : ')') && text[end] != '\n')
        ++end;
    if (name.isEmpty() || end >= text.size() || text[end] == '\n')
        return {};
    ++end;
    if (quoted && end < text.size() && text[end] == '"')
        ++end;
    return { name, end };
}

// A parameter's default at `at` ("${PY:-python3}", "${PY=python3}"): the default and the end.
std::pair<QByteArrayView, qsizetype> defaultAt(QByteArrayView text, qsizetype at)
{
    if (!text.sliced(at).startsWith("${"))
        return {};
    qsizetype k = at + 2;
    while (k < text.size() && isVariableByte(text[k]))
        ++k;
    if (k < text.size() && text[k] == ':')
        ++k;
    if (k >= text.size() || (text[k] != '-' && text[k] != '=' && text[k] != '+'))
        return {};
    ++k;
    qsizetype end = k;
    while (end < text.size() && text[end] != '}' && text[end] != '\n')
        ++end;
    if (end >= text.size() || text[end] != '}')
        return {};
    QByteArrayView value = text.sliced(k, end - k);
    while (!value.isEmpty() && (value.front() == '"' || value.front() == '\''))
        value = value.sliced(1);
    while (!value.isEmpty() && (value.back() == '"' || value.back() == '\''))
        value.chop(1);
    if (value.isEmpty() || !std::all_of(value.begin(), value.end(), isNameByte))
        return {};
    return { value, end + 1 };
}

bool mayHoldOne(QByteArrayView text)
{
    return text.contains("command -") || text.contains("which ") || text.contains("type -")
        || text.contains("whence ") || text.contains("hash -t") || text.contains("${");
}

QByteArray replaced(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    qsizetype at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"' || c == '$' || c == '`') {
            std::pair<QByteArrayView, qsizetype> found = lookupAt(text, at);
            if (found.first.isEmpty())
                found = defaultAt(text, at);
            if (!found.first.isEmpty()) {
                out += ' ';
                out += found.first;
                out += ' ';
                at = found.second;
                continue;
            }
        }
        out += c;
        ++at;
    }
    return out;
}

// Variables given a program's name (P=python3, P= python3 after a lookup
// was replaced, P="/usr/bin/node"), and their uses replaced by that name.
QByteArray variablesReplaced(const QByteArray &text)
{
    QHash<QByteArray, QByteArray> given;
    for (qsizetype eq = text.indexOf('='); eq > 0; eq = text.indexOf('=', eq + 1)) {
        qsizetype from = eq;
        while (from > 0 && isVariableByte(text[from - 1]))
            --from;
        if (from == eq || (from > 0 && !(text[from - 1] == ' ' || text[from - 1] == '\t' || text[from - 1] == ';'
                                         || text[from - 1] == '\n' || text[from - 1] == '&' || text[from - 1] == '(')))
            continue;
        qsizetype k = eq + 1;
        while (k < text.size() && (text[k] == ' ' || text[k] == '"' || text[k] == '\''))
            ++k;
        qsizetype end = k;
        while (end < text.size() && isNameByte(text[end]))
            ++end;
        if (end > k)
            given.insert(text.sliced(from, eq - from), text.sliced(k, end - k));
    }
    if (given.isEmpty())
        return text;
    QByteArray out;
    out.reserve(text.size() + 16);
    qsizetype at = 0;
    while (at < text.size()) {
        if (text[at] == '$' && at + 1 < text.size()) {
            const bool braced = text[at + 1] == '{';
            qsizetype k = at + (braced ? 2 : 1);
            qsizetype end = k;
            while (end < text.size() && isVariableByte(text[end]))
                ++end;
            const auto value = given.constFind(text.sliced(k, end - k));
            if (end > k && value != given.cend() && (!braced || (end < text.size() && text[end] == '}'))) {
                out += ' ';
                out += *value;
                out += ' ';
                at = braced ? end + 1 : end;
                continue;
            }
        }
        out += text[at];
        ++at;
    }
    return out;
}

} // namespace

bool isShellName(QByteArrayView word)
{
    return word == "sh" || word == "bash" || word == "dash" || word == "zsh" || word == "ksh" || word == "ash"
        || word == "mksh" || word == "yash" || word == "posh";
}

std::optional<QByteArray> withNamesResolved(QByteArrayView text)
{
    const bool lookups = mayHoldOne(text);
    if (!lookups && !(text.contains('=') && text.contains('$')))
        return std::nullopt;
    const QByteArray once = lookups ? replaced(text) : text.toByteArray();
    if (!once.contains('$'))
        return once;
    return variablesReplaced(once);
}

} // namespace CommandWords
