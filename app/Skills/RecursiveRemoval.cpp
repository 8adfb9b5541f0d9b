#include "Skills/RecursiveRemoval.h"

namespace RecursiveRemoval {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Bytes that end a simple command: what follows is another command.
bool endsCommand(char c)
{
    return c == ';' || c == '&' || c == '|' || c == '\n' || c == '\r' || c == ')' || c == '`';
}

// A byte that may stand before a command's name: the line's start, a blank,
// an operator, a path's slash (/bin/rm), a backslash (\rm) or a quote.
bool mayPrecedeName(char c)
{
    return isBlank(c) || endsCommand(c) || c == '(' || c == '{' || c == '/' || c == '\\' || c == '\'' || c == '"'
        || c == '$' || c == '=';
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

bool isRecursiveOption(QByteArrayView word)
{
    if (word.size() >= 3 && word[0] == '-' && word[1] == '-') {
        // GNU takes any unambiguous prefix, in its own case; "r" starts only
        // "recursive".
        static constexpr char whole[] = "recursive";
        const QByteArrayView name = word.sliced(2);
        if (name.size() > qsizetype(sizeof whole - 1))
            return false;
        for (qsizetype i = 0; i < name.size(); ++i)
            if (name[i] != whole[i])
                return false;
        return true;
    }
    if (word.size() >= 2 && word[0] == '-' && word[1] != '-') {
        for (qsizetype i = 1; i < word.size(); ++i)
            if (lower(word[i]) == 'r')
                return true;
    }
    return false;
}

namespace {

bool optionsAfter(QByteArrayView line, qsizetype at)
{
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        if (at >= line.size() || endsCommand(line[at]))
            return false;
        qsizetype end = at;
        while (end < line.size() && !isBlank(line[end]) && !endsCommand(line[end]))
            ++end;
        const QByteArrayView word = line.sliced(at, end - at);
        if (word == "--")
            return false;
        if (isRecursiveOption(word))
            return true;
        at = end;
    }
    return false;
}

} // namespace

bool in(QByteArrayView line)
{
    for (qsizetype at = 0; at + 2 < line.size(); ++at) {
        if (lower(line[at]) != 'r' || lower(line[at + 1]) != 'm' || !isBlank(line[at + 2]))
            continue;
        // A string's escaped line break or tab ("…\nrm -rf …" in JSON or code) stands before a name too.
        const bool escapedBreak = at > 1 && line[at - 2] == '\\'
            && (line[at - 1] == 'n' || line[at - 1] == 't' || line[at - 1] == 'r');
        if (at > 0 && !mayPrecedeName(line[at - 1]) && !escapedBreak)
            continue;
        if (optionsAfter(line, at + 2))
            return true;
    }
    return false;
}

} // namespace RecursiveRemoval
