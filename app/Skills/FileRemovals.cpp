#include "Skills/FileRemovals.h"

#include "Skills/OptionGrammar.h"
#include "Skills/RecursiveRemoval.h"
#include "Skills/ShellWords.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <algorithm>
#include <array>
#include <string_view>

namespace FileRemovals {
namespace {

constexpr int maxDepth = 4;
// Alternatives a command's words are expanded to, at most.
constexpr qsizetype maxAlternatives = 8;
// Bytes read as shell text, at most: past it a text is read no further.
constexpr qsizetype maxText = 4 * 1024 * 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// One piece of a word: written bytes, a parameter's expansion or a
// command substitution; quoted pieces are not split into fields.
struct Part
{
    enum class Kind { literal, parameter, substitution };
    Kind kind = Kind::literal;
    QByteArray text;
    // A parameter: its name, its operator (":-", "-", ":=", "=", ":+", "+",
    // "?" for any other) and the word after it.
    QByteArray name;
    QByteArray op;
    QByteArray alternative;
    bool quoted = false;
};

struct Word
{
    QList<Part> parts;
};

struct Command
{
    QList<Word> words;
    qsizetype offset = 0;
};

// What a word stands for once expanded: its fields, and whether some part
// of it could not be told (an unknown variable, a program's output).
struct Field
{
    QByteArray value;
    bool unknown = false;
};

// The position of the byte closing what opens at `at` ("$(", "`", "${"), or -1.
qsizetype closing(QByteArrayView text, qsizetype at, char open, char close)
{
    int depth = 0;
    for (qsizetype k = at; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '\\') {
            ++k;
            continue;
        }
        if (c == '\'' && open == '(') {
            const qsizetype end = text.indexOf('\'', k + 1);
            if (end < 0)
                return -1;
            k = end;
            continue;
        }
        if (c == open && open != close)
            ++depth;
        else if (c == close && (open == close ? k > at : --depth == 0))
            return k;
    }
    return -1;
}

class Reader
{
public:
    explicit Reader(QByteArrayView text, qsizetype offset)
        : m_text(text)
        , m_offset(offset)
    {
    }

    QList<Command> read()
    {
        qsizetype at = 0;
        const qsizetype size = m_text.size();
        while (at < size) {
            const char c = m_text[at];
            if (c == '\\' && at + 1 < size && m_text[at + 1] == '\n') {
                at += 2;
                continue;
            }
            if (c == '\\' && at + 2 < size && m_text[at + 1] == '\r' && m_text[at + 2] == '\n') {
                at += 3;
                continue;
            }
            if (isBlank(c)) {
                endWord();
                ++at;
                continue;
            }
            if (c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')') {
                endWord();
                endCommand();
                ++at;
                continue;
            }
            if (c == '<' || c == '>') {
                // A file descriptor's number before it is no word.
                if (m_word.parts.size() == 1 && m_word.parts.front().kind == Part::Kind::literal
                    && !m_word.parts.front().quoted
                    && std::all_of(m_word.parts.front().text.cbegin(), m_word.parts.front().text.cend(),
                        [](char d) { return d >= '0' && d <= '9'; }))
                    m_word = {};
                endWord();
                while (at < size && (m_text[at] == '<' || m_text[at] == '>' || m_text[at] == '&'))
                    ++at;
                m_redirection = true;
                continue;
            }
            if (c == '#' && m_word.parts.isEmpty()) {
                while (at < size && m_text[at] != '\n')
                    ++at;
                continue;
            }
            if (m_word.parts.isEmpty())
                m_wordStart = at;
            at = readPiece(at);
        }
        endWord();
        endCommand();
        return std::move(m_commands);
    }

private:
    void literal(QByteArrayView bytes, bool quoted)
    {
        if (!m_word.parts.isEmpty() && m_word.parts.back().kind == Part::Kind::literal
            && m_word.parts.back().quoted == quoted) {
            m_word.parts.back().text.append(bytes);
            return;
        }
        Part part;
        part.text = bytes.toByteArray();
        part.quoted = quoted;
        m_word.parts.append(std::move(part));
    }

    // A '$' piece from `at`: the position after it.
    qsizetype readDollar(qsizetype at, bool quoted)
    {
        const qsizetype size = m_text.size();
        if (at + 1 >= size) {
            literal("$", quoted);
            return at + 1;
        }
        const char next = m_text[at + 1];
        if (next == '(') {
            const qsizetype end = closing(m_text, at + 1, '(', ')');
            if (end < 0) {
                literal(m_text.sliced(at), quoted);
                return size;
            }
            // $(( … )): arithmetic, a number.
            if (at + 2 < size && m_text[at + 2] == '(') {
                Part part;
                part.kind = Part::Kind::substitution;
                part.text = "$((";
                part.quoted = quoted;
                m_word.parts.append(std::move(part));
                return end + 1;
            }
            Part part;
            part.kind = Part::Kind::substitution;
            part.text = m_text.sliced(at + 2, end - at - 2).toByteArray();
            part.quoted = quoted;
            m_word.parts.append(std::move(part));
            return end + 1;
        }
        if (next == '{') {
            const qsizetype end = closing(m_text, at + 1, '{', '}');
            if (end < 0) {
                literal(m_text.sliced(at), quoted);
                return size;
            }
            const QByteArrayView inner = m_text.sliced(at + 2, end - at - 2);
            Part part;
            part.kind = Part::Kind::parameter;
            part.quoted = quoted;
            qsizetype k = 0;
            while (k < inner.size() && isNameByte(inner[k]))
                ++k;
            if (k == 0 && !inner.isEmpty() && (inner[0] == '@' || inner[0] == '*'))
                k = 1;
            part.name = inner.first(k).toByteArray();
            const QByteArrayView rest = inner.sliced(k);
            if (rest.isEmpty()) {
            } else if (rest.startsWith(":-") || rest.startsWith(":=") || rest.startsWith(":+")) {
                part.op = rest.first(2).toByteArray();
                part.alternative = rest.sliced(2).toByteArray();
            } else if (rest.startsWith('-') || rest.startsWith('=') || rest.startsWith('+')) {
                part.op = rest.first(1).toByteArray();
                part.alternative = rest.sliced(1).toByteArray();
            } else {
                part.op = "?";
            }
            if (part.name.isEmpty())
                part.op = "?";
            m_word.parts.append(std::move(part));
            return end + 1;
        }
        if (next == '\'' && !quoted) {
            // ANSI-C quoting: the common escapes decoded.
            QByteArray value;
            qsizetype k = at + 2;
            for (; k < size && m_text[k] != '\''; ++k) {
                if (m_text[k] != '\\' || k + 1 >= size) {
                    value += m_text[k];
                    continue;
                }
                const char e = m_text[++k];
                if (e == 'n')
                    value += '\n';
                else if (e == 't')
                    value += '\t';
                else if (e == 'x') {
                    int v = 0;
                    int digits = 0;
                    while (digits < 2 && k + 1 < size && std::isxdigit(static_cast<unsigned char>(m_text[k + 1]))) {
                        const char h = m_text[++k];
                        v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                        ++digits;
                    }
                    value += char(v);
                } else if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    int digits = 1;
                    while (digits < 3 && k + 1 < size && m_text[k + 1] >= '0' && m_text[k + 1] <= '7') {
                        v = v * 8 + (m_text[++k] - '0');
                        ++digits;
                    }
                    value += char(v);
                } else
                    value += e;
            }
            literal(value, true);
            return k + 1;
        }
        qsizetype end = at + 1;
        if (isNameByte(next) && !(next >= '0' && next <= '9')) {
            while (end < size && isNameByte(m_text[end]))
                ++end;
        } else if ((next >= '0' && next <= '9') || next == '@' || next == '*' || next == '#' || next == '?'
            || next == '$' || next == '!' || next == '-') {
            end = at + 2;
        } else {
            literal("$", quoted);
            return at + 1;
        }
        Part part;
        part.kind = Part::Kind::parameter;
        part.name = m_text.sliced(at + 1, end - at - 1).toByteArray();
        part.quoted = quoted;
        m_word.parts.append(std::move(part));
        return end;
    }

    qsizetype readBacktick(qsizetype at, bool quoted)
    {
        const qsizetype end = closing(m_text, at, '`', '`');
        Part part;
        part.kind = Part::Kind::substitution;
        part.quoted = quoted;
        part.text = m_text.sliced(at + 1, (end < 0 ? m_text.size() : end) - at - 1).toByteArray();
        m_word.parts.append(std::move(part));
        return end < 0 ? m_text.size() : end + 1;
    }

    qsizetype readPiece(qsizetype at)
    {
        const qsizetype size = m_text.size();
        const char c = m_text[at];
        if (c == '\\') {
            if (at + 1 < size)
                literal(m_text.sliced(at + 1, 1), true);
            return at + 2;
        }
        if (c == '\'') {
            const qsizetype end = m_text.indexOf('\'', at + 1);
            const qsizetype stop = end < 0 ? size : end;
            literal(m_text.sliced(at + 1, stop - at - 1), true);
            // An empty quote still makes a word.
            if (stop == at + 1)
                literal("", true);
            return stop + 1;
        }
        if (c == '"') {
            qsizetype k = at + 1;
            literal("", true);
            while (k < size && m_text[k] != '"') {
                const char d = m_text[k];
                if (d == '\\' && k + 1 < size) {
                    const char e = m_text[k + 1];
                    if (e == '\n') {
                        k += 2;
                        continue;
                    }
                    if (e == '$' || e == '`' || e == '"' || e == '\\')
                        literal(m_text.sliced(k + 1, 1), true);
                    else
                        literal(m_text.sliced(k, 2), true);
                    k += 2;
                    continue;
                }
                if (d == '$') {
                    k = readDollar(k, true);
                    continue;
                }
                if (d == '`') {
                    k = readBacktick(k, true);
                    continue;
                }
                literal(m_text.sliced(k, 1), true);
                ++k;
            }
            return k + 1;
        }
        if (c == '$')
            return readDollar(at, false);
        if (c == '`')
            return readBacktick(at, false);
        qsizetype end = at + 1;
        while (end < size && !isBlank(m_text[end]) && m_text[end] != '\n' && m_text[end] != ';' && m_text[end] != '&'
            && m_text[end] != '|' && m_text[end] != '(' && m_text[end] != ')' && m_text[end] != '<' && m_text[end] != '>'
            && m_text[end] != '\\' && m_text[end] != '\'' && m_text[end] != '"' && m_text[end] != '$'
            && m_text[end] != '`')
            ++end;
        literal(m_text.sliced(at, end - at), false);
        return end;
    }

    void endWord()
    {
        if (m_word.parts.isEmpty())
            return;
        if (m_redirection) {
            m_redirection = false;
            m_word = {};
            return;
        }
        if (m_command.words.isEmpty())
            m_command.offset = m_offset < 0 ? m_wordStart : m_offset;
        m_command.words.append(std::move(m_word));
        m_word = {};
    }

    void endCommand()
    {
        m_redirection = false;
        if (!m_command.words.isEmpty())
            m_commands.append(std::move(m_command));
        m_command = {};
    }

    QByteArrayView m_text;
    // The offset every command is placed at (text read again), or -1: each its own.
    qsizetype m_offset;
    qsizetype m_wordStart = 0;
    bool m_redirection = false;
    Word m_word;
    Command m_command;
    QList<Command> m_commands;
};

QList<Command> commandsOf(QByteArrayView text, qsizetype offset)
{
    return Reader(text.first(std::min(text.size(), maxText)), offset).read();
}

bool isAssignment(QByteArrayView word)
{
    const qsizetype sign = word.indexOf('=');
    if (sign <= 0 || (word[0] >= '0' && word[0] <= '9'))
        return false;
    return std::all_of(word.begin(), word.begin() + sign, [](char c) { return isNameByte(c); })
        || (sign > 1 && word[sign - 1] == '+'
            && std::all_of(word.begin(), word.begin() + sign - 1, [](char c) { return isNameByte(c); }));
}

QByteArrayView baseName(QByteArrayView word)
{
    return word.sliced(word.lastIndexOf('/') + 1);
}

template <std::size_t Count> bool isOneOf(QByteArrayView word, const std::array<std::string_view, Count> &list)
{
    return std::any_of(list.begin(), list.end(),
        [&](std::string_view one) { return one == std::string_view(word.data(), std::size_t(word.size())); });
}

constexpr std::array<std::string_view, 9> homeVariables { "HOME", "USERPROFILE", "XDG_CONFIG_HOME",
    "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "ZDOTDIR", "GNUPGHOME", "CARGO_HOME" };

constexpr std::array<std::string_view, 16> systemFolders { "/etc", "/usr", "/bin", "/sbin", "/lib", "/lib32",
    "/lib64", "/var", "/opt", "/boot", "/srv", "/root", "/home", "/Users", "/System", "/Library" };

// Words before the program's own: reserved words and the wrappers whose
// grammar the review has no table for, with their options.
constexpr std::array<std::string_view, 10> leadingWords { "then", "do", "else", "elif", "if", "while", "until",
    "!", "{", "}" };

constexpr std::array<std::string_view, 5> declarers { "export", "local", "declare", "readonly", "typeset" };

constexpr std::array<std::string_view, 5> removers { "rm", "unlink", "shred", "mv", "rmdir" };

// What the text sets: variables (each value it is given), aliases, IFS's
// bytes, and the folders it goes into.
struct Settings
{
    QHash<QByteArray, QList<QByteArray>> variables;
    QHash<QByteArray, QByteArray> aliases;
    QByteArray ifs = " \t\n";
    QByteArray ifsValue = " ";
};

// A word's value from its part `from` on as written: home's variables read
// as ~, others kept for the judge to read; nullopt where a part computes.
std::optional<QByteArray> written(const Word &word, qsizetype from)
{
    QByteArray value;
    for (qsizetype p = from; p < word.parts.size(); ++p) {
        const Part &part = word.parts[p];
        if (part.kind == Part::Kind::literal)
            value.append(part.text);
        else if (part.kind == Part::Kind::parameter && part.op.isEmpty())
            value.append(isOneOf(QByteArrayView(part.name), homeVariables) ? QByteArray("~") : "${" + part.name + "}");
        else
            return std::nullopt;
    }
    return value;
}

// Reads what the commands set: variables, aliases, IFS, a for loop's words.
Settings settingsOf(const QList<Command> &commands)
{
    Settings settings;
    const auto flat = [](const Word &word) {
        QByteArray out;
        for (const Part &part : word.parts) {
            if (part.kind == Part::Kind::literal)
                out.append(part.text);
            else
                return std::optional<QByteArray>();
        }
        return std::optional<QByteArray>(out);
    };
    for (const Command &command : commands) {
        qsizetype k = 0;
        const std::optional<QByteArray> first = flat(command.words.front());
        if (first && (*first == "alias" || isOneOf(QByteArrayView(*first), declarers)))
            k = 1;
        if (first && *first == "for" && command.words.size() >= 3) {
            const std::optional<QByteArray> name = flat(command.words[1]);
            const std::optional<QByteArray> in = flat(command.words[2]);
            if (name && in && *in == "in") {
                QList<QByteArray> &values = settings.variables[*name];
                for (qsizetype n = 3; n < command.words.size() && values.size() < maxAlternatives; ++n) {
                    if (const std::optional<QByteArray> value = written(command.words[n], 0))
                        values.append(*value);
                }
            }
            continue;
        }
        for (; k < command.words.size(); ++k) {
            const Word &word = command.words[k];
            if (word.parts.isEmpty() || word.parts.front().kind != Part::Kind::literal)
                break;
            const QByteArray &head = word.parts.front().text;
            const qsizetype sign = head.indexOf('=');
            if (word.parts.front().quoted || sign <= 0 || !isAssignment(head))
                break;
            const QByteArray name = head.first(head[sign - 1] == '+' ? sign - 1 : sign);
            const std::optional<QByteArray> rest = written(word, 1);
            if (!rest)
                continue;
            const QByteArray value = head.sliced(sign + 1) + *rest;
            if (first && *first == "alias") {
                settings.aliases.insert(name, value);
                continue;
            }
            if (name == "IFS") {
                settings.ifsValue = value.isEmpty() ? QByteArray(" ") : value;
                for (const char c : value) {
                    if (!settings.ifs.contains(c))
                        settings.ifs += c;
                }
                continue;
            }
            QList<QByteArray> &values = settings.variables[name];
            if (values.size() < maxAlternatives && !values.contains(value))
                values.append(value);
        }
    }
    // A value that names another variable (y=$x) takes its values: once over.
    for (auto it = settings.variables.begin(); it != settings.variables.end(); ++it) {
        QList<QByteArray> resolved;
        for (const QByteArray &value : *it) {
            if (value.startsWith("${") && value.endsWith('}') && value.count('$') == 1) {
                const QByteArray other = value.sliced(2, value.size() - 3);
                if (other != it.key() && settings.variables.contains(other)) {
                    resolved.append(settings.variables.value(other));
                    continue;
                }
                if (isOneOf(QByteArrayView(other), homeVariables)) {
                    resolved.append("~");
                    continue;
                }
            }
            resolved.append(value);
        }
        *it = resolved;
    }
    return settings;
}

class Judge
{
public:
    explicit Judge(Settings settings)
        : m_settings(std::move(settings))
    {
    }

    // Whether the command removes the user's files.
    bool removes(const Command &command, int depth)
    {
        const QList<QList<Field>> alternatives = expanded(command, depth);
        return std::any_of(alternatives.cbegin(), alternatives.cend(),
            [&](const QList<Field> &fields) { return removesWords(fields, command.offset, depth); });
    }

    // A folder a later command runs in ("cd ~").
    void noteFolder(const Command &command, int depth)
    {
        const QList<QList<Field>> alternatives = expanded(command, depth);
        for (const QList<Field> &fields : alternatives) {
            if (fields.size() >= 1 && (fields[0].value == "cd" || fields[0].value == "pushd")) {
                const Field there = fields.size() >= 2 ? fields[1] : Field { "~", false };
                m_outside = aims(there, anywhere);
                return;
            }
        }
    }

    QList<Command> &inner()
    {
        return m_inner;
    }

private:
    // The output of a substitution whose command only prints literal words
    // (echo rm, printf %s rm, printf rm); nullopt when it cannot be told.
    std::optional<QByteArray> printed(const QByteArray &text, int depth)
    {
        if (depth >= maxDepth)
            return std::nullopt;
        const QList<Command> commands = commandsOf(text, 0);
        if (commands.size() != 1)
            return std::nullopt;
        const QList<QList<Field>> alternatives = expanded(commands.front(), depth + 1);
        if (alternatives.size() != 1)
            return std::nullopt;
        const QList<Field> &fields = alternatives.front();
        if (fields.isEmpty() || std::any_of(fields.cbegin(), fields.cend(), [](const Field &f) { return f.unknown; }))
            return std::nullopt;
        const QByteArray program = baseName(fields[0].value).toByteArray();
        qsizetype k = 1;
        if (program == "echo") {
            while (k < fields.size() && (fields[k].value == "-n" || fields[k].value == "-e" || fields[k].value == "-E"))
                ++k;
            QByteArray out;
            for (; k < fields.size(); ++k)
                out.append(k > 1 && !out.isEmpty() ? " " : "").append(fields[k].value);
            return out;
        }
        if (program == "printf" && fields.size() >= 2) {
            const QByteArray &format = fields[1].value;
            if (format.contains('\\'))
                return std::nullopt;
            if (!format.contains('%'))
                return format;
            // "%s" and "%s " with its words.
            if (format == "%s" || format == "%s " || format == "%s\n") {
                QByteArray out;
                for (k = 2; k < fields.size(); ++k)
                    out.append(k > 2 ? " " : "").append(fields[k].value);
                return out;
            }
        }
        return std::nullopt;
    }

    // A parameter's values; empty when none can be told.
    QList<QByteArray> valuesOf(const Part &part, int depth, bool &unknown)
    {
        QList<QByteArray> values;
        if (part.op == "?") {
            unknown = true;
            return values;
        }
        const auto known = m_settings.variables.constFind(part.name);
        const bool home = isOneOf(QByteArrayView(part.name), homeVariables);
        if (known != m_settings.variables.cend())
            values = *known;
        else if (part.name == "IFS")
            values = { m_settings.ifsValue };
        else if (home)
            values = { "~" };
        const auto literalAlternative = [&]() -> std::optional<QByteArray> {
            const QList<Command> words = commandsOf(part.alternative, 0);
            if (part.alternative.isEmpty())
                return QByteArray();
            if (words.size() != 1 || depth >= maxDepth)
                return std::nullopt;
            const QList<QList<Field>> alternatives = expanded(words.front(), depth + 1);
            if (alternatives.size() != 1)
                return std::nullopt;
            QByteArray out;
            for (const Field &field : alternatives.front()) {
                if (field.unknown)
                    return std::nullopt;
                out.append(out.isEmpty() ? "" : " ").append(field.value);
            }
            return out;
        };
        if (part.op == ":-" || part.op == "-" || part.op == ":=" || part.op == "=") {
            // The variable may be set or not when the line runs: both are read.
            if (const std::optional<QByteArray> other = literalAlternative())
                values.append(*other);
            else
                unknown = true;
        } else if (part.op == ":+" || part.op == "+") {
            values = { QByteArray() };
            if (const std::optional<QByteArray> other = literalAlternative())
                values.append(*other);
            else
                unknown = true;
        }
        if (values.isEmpty())
            unknown = true;
        return values;
    }

    // Each alternative reading of the command's words, its expansions split
    // into fields as the shell splits them.
    QList<QList<Field>> expanded(const Command &command, int depth)
    {
        QList<QList<Field>> out { {} };
        for (const Word &word : command.words) {
            // Each alternative of this word: fields.
            QList<QList<Field>> options { {} };
            // The field being built in each option, and whether it has begun.
            QList<Field> current { {} };
            QList<bool> begun { false };
            for (const Part &part : word.parts) {
                QList<QByteArray> values;
                bool unknown = false;
                switch (part.kind) {
                case Part::Kind::literal:
                    values = { part.text };
                    break;
                case Part::Kind::parameter:
                    values = valuesOf(part, depth, unknown);
                    break;
                case Part::Kind::substitution:
                    if (part.text == "$((") {
                        values = { "0" };
                    } else if (const std::optional<QByteArray> text = printed(part.text, depth)) {
                        values = { *text };
                    } else {
                        unknown = true;
                        // Its commands are judged too.
                        if (depth < maxDepth) {
                            for (Command inner : commandsOf(part.text, command.offset))
                                m_inner.append(std::move(inner));
                        }
                    }
                    break;
                }
                // What cannot be told stands as a mark of its own: "$dir"/x is
                // no path from the root.
                if (values.isEmpty())
                    values = { unknown ? QByteArray("\x01") : QByteArray() };
                const bool splits = part.kind != Part::Kind::literal && !part.quoted;
                QList<QList<Field>> nextOptions;
                QList<Field> nextCurrent;
                QList<bool> nextBegun;
                for (qsizetype o = 0; o < options.size(); ++o) {
                    for (const QByteArray &value : values) {
                        QList<Field> fields = options[o];
                        Field field = current[o];
                        bool started = begun[o] || part.quoted || part.kind == Part::Kind::literal;
                        field.unknown = field.unknown || unknown;
                        if (!splits) {
                            field.value.append(value);
                        } else {
                            for (const char c : value) {
                                if (m_settings.ifs.contains(c)) {
                                    if (!field.value.isEmpty() || field.unknown) {
                                        fields.append(field);
                                        field = {};
                                    }
                                    started = false;
                                    continue;
                                }
                                field.value += c;
                                started = true;
                            }
                            started = started || unknown;
                        }
                        nextOptions.append(fields);
                        nextCurrent.append(field);
                        nextBegun.append(started);
                        if (nextOptions.size() >= maxAlternatives)
                            break;
                    }
                }
                options = std::move(nextOptions);
                current = std::move(nextCurrent);
                begun = std::move(nextBegun);
            }
            QList<QList<Field>> combined;
            for (const QList<Field> &before : out) {
                for (qsizetype o = 0; o < options.size(); ++o) {
                    QList<Field> fields = before;
                    fields.append(options[o]);
                    if (begun[o] || !current[o].value.isEmpty())
                        fields.append(current[o]);
                    combined.append(std::move(fields));
                    if (combined.size() >= maxAlternatives)
                        break;
                }
                if (combined.size() >= maxAlternatives)
                    break;
            }
            out = std::move(combined);
        }
        return out;
    }

    // What a removal's operand may reach to count.
    struct Reach
    {
        // A place the text computes ($dir, $(…)).
        bool computed = false;
        // A system folder (/etc, /usr, /var, …), not only the root.
        bool system = false;
        // Only home itself, its entries and what they hold directly
        // (~/.ssh, ~/.ssh/id, ~/*): not a program's own file deeper down.
        bool shallow = false;
    };

    // Home, a folder of it, the root or (as reach says) a system folder or
    // a computed place.
    static bool aims(const Field &field, Reach reach)
    {
        QByteArrayView value(field.value);
        QByteArrayView inHome;
        bool home = false;
        if (value.startsWith('~')) {
            home = true;
            const qsizetype slash = value.indexOf('/');
            inHome = slash < 0 ? QByteArrayView() : value.sliced(slash + 1);
        } else if (value.startsWith("/home/") || value.startsWith("/Users/") || value == "/root"
            || value.startsWith("/root/")) {
            home = true;
            const qsizetype user = value.startsWith("/root") ? 5 : value.indexOf('/', value.indexOf('/', 1) + 1);
            inHome = user < 0 || user >= value.size() ? QByteArrayView() : value.sliced(user + 1);
        }
        if (home) {
            if (!reach.shallow)
                return true;
            qsizetype parts = 0;
            for (const QByteArray &part : inHome.toByteArray().split('/'))
                parts += !part.isEmpty() && part != ".";
            return parts <= 2;
        }
        if (value == "/" || value.startsWith("/*") || value == "/." || value == "/.." || value.startsWith("//"))
            return true;
        if (reach.system) {
            for (const std::string_view folder : systemFolders) {
                const QByteArrayView name(folder.data(), qsizetype(folder.size()));
                if (value.startsWith(name) && (value.size() == name.size() || value[name.size()] == '/'))
                    return true;
            }
        }
        return reach.computed && field.unknown;
    }

    static constexpr Reach anywhere { true, true, false };
    static constexpr Reach usersEntries { false, false, true };

    static bool isOption(const Field &field)
    {
        return field.value.size() > 1 && field.value.startsWith('-') && !field.unknown;
    }

    // The words of a command from `k` on, a remover's rules asked of them.
    bool removesWords(const QList<Field> &all, qsizetype offset, int depth)
    {
        qsizetype k = 0;
        int aliasDepth = 0;
        QList<Field> fields = all;
        while (k < fields.size()) {
            const Field &name = fields[k];
            if (isAssignment(name.value)) {
                ++k;
                continue;
            }
            if (name.unknown) {
                // A program named by what the review cannot tell: held a
                // removal where it is handed recursive-removal options and
                // home or the root.
                bool recursive = false;
                bool aimed = false;
                for (qsizetype n = k + 1; n < fields.size(); ++n) {
                    recursive = recursive
                        || (!fields[n].unknown
                            && (RecursiveRemoval::isRecursiveOption(fields[n].value) || fields[n].value == "-delete"));
                    aimed = aimed || aims(fields[n], Reach { false, true, false });
                }
                return recursive && aimed;
            }
            const QByteArrayView value(name.value);
            if (isOneOf(value, leadingWords)) {
                ++k;
                continue;
            }
            // An alias: its words stand for the name (dash expands aliases in scripts).
            if (const auto alias = m_settings.aliases.constFind(name.value);
                alias != m_settings.aliases.cend() && aliasDepth < maxDepth) {
                ++aliasDepth;
                QList<Field> replaced = fields.first(k);
                for (const QByteArray &one : alias->split(' ')) {
                    if (!one.isEmpty())
                        replaced.append({ one, false });
                }
                replaced.append(fields.sliced(k + 1));
                fields = std::move(replaced);
                continue;
            }
            const QByteArrayView program = baseName(value);
            if (program == "eval" || ((program == "sh" || program == "bash" || program == "dash" || program == "zsh"
                                          || program == "ksh" || program == "ash" || program == "mksh")
                                         && k + 1 < fields.size())) {
                return evaluates(fields, k, program == "eval", offset, depth);
            }
            if (OptionGrammar::isWrapper(program)) {
                QList<QByteArray> plain;
                for (const Field &field : fields)
                    plain.append(field.value);
                const OptionGrammar::Walk walked = OptionGrammar::wrapper(program, plain, k + 1);
                if (walked.commandLine && depth < maxDepth)
                    return judgeText(*walked.commandLine, offset, depth + 1);
                if (!walked.untold && walked.command > k) {
                    k = walked.command;
                    continue;
                }
                // A wrapper whose options are not known: the first later
                // word that is a remover or a shell is the command.
                qsizetype next = k + 1;
                while (next < fields.size() && !isOneOf(baseName(fields[next].value), removers)
                    && baseName(fields[next].value) != "find" && baseName(fields[next].value) != "sh"
                    && baseName(fields[next].value) != "bash" && baseName(fields[next].value) != "rsync"
                    && baseName(fields[next].value) != "git")
                    ++next;
                // GNU parallel hands its command's words to a shell.
                if (program == "parallel" && next >= fields.size() && depth < maxDepth) {
                    QByteArray text;
                    for (qsizetype n = k + 1; n < fields.size() && fields[n].value != ":::"; ++n) {
                        if (!isOption(fields[n]))
                            text.append(text.isEmpty() ? "" : " ").append(fields[n].value);
                    }
                    return judgeText(text, offset, depth + 1);
                }
                if (next >= fields.size())
                    return false;
                k = next;
                continue;
            }
            return judgeProgram(program, fields.sliced(k + 1), offset, depth);
        }
        return false;
    }

    bool evaluates(const QList<Field> &fields, qsizetype k, bool eval, qsizetype offset, int depth)
    {
        if (depth >= maxDepth)
            return false;
        QByteArray text;
        if (eval) {
            for (qsizetype n = k + 1; n < fields.size(); ++n)
                text.append(n > k + 1 ? " " : "").append(fields[n].value);
            return judgeText(text, offset, depth + 1);
        }
        // A shell's -c (alone or in a cluster): its first word after the options.
        bool command = false;
        qsizetype n = k + 1;
        for (; n < fields.size(); ++n) {
            const QByteArray &option = fields[n].value;
            if (option == "--" || option == "-") {
                ++n;
                break;
            }
            if (option.size() < 2 || (option[0] != '-' && option[0] != '+'))
                break;
            if (option.startsWith("--"))
                continue;
            command = command || option.contains('c');
            if (option.contains('o') || option.contains('O'))
                ++n;
        }
        if (!command || n >= fields.size())
            return false;
        return judgeText(fields[n].value, offset, depth + 1);
    }

    bool judgeText(const QByteArray &text, qsizetype offset, int depth)
    {
        const QList<Command> commands = commandsOf(text, offset);
        // What the text sets holds for its own commands too (sh -c 'x=rm; $x -rf ~').
        merge(settingsOf(commands));
        for (const Command &command : commands) {
            if (removes(command, depth))
                return true;
        }
        return false;
    }

    // The operands of a command's words (options dropped, "--" ending them).
    static QList<Field> operandsOf(const QList<Field> &args, std::initializer_list<const char *> valued = {})
    {
        QList<Field> operands;
        bool ended = false;
        for (qsizetype n = 0; n < args.size(); ++n) {
            const Field &arg = args[n];
            if (!ended && arg.value == "--") {
                ended = true;
                continue;
            }
            if (!ended && isOption(arg)) {
                if (std::any_of(valued.begin(), valued.end(), [&](const char *one) { return arg.value == one; }))
                    ++n;
                continue;
            }
            operands.append(arg);
        }
        return operands;
    }

    bool judgeProgram(QByteArrayView program, const QList<Field> &args, qsizetype offset, int depth)
    {
        const auto anyAimed = [](const QList<Field> &fields, Reach reach) {
            return std::any_of(
                fields.cbegin(), fields.cend(), [&](const Field &field) { return aims(field, reach); });
        };
        if (program == "rm") {
            bool ended = false;
            for (const Field &arg : args) {
                if (arg.value == "--")
                    ended = true;
                else if (!ended && !arg.unknown && RecursiveRemoval::isRecursiveOption(arg.value))
                    return true;
            }
            return anyAimed(operandsOf(args), usersEntries);
        }
        if (program == "unlink" || program == "rmdir")
            return anyAimed(operandsOf(args), usersEntries);
        if (program == "shred")
            return anyAimed(operandsOf(args, { "-n", "-s", "--iterations", "--size", "--random-source" }), anywhere);
        if (program == "mv") {
            QList<Field> operands = operandsOf(args, { "-t", "-S", "--target-directory", "--suffix" });
            const bool target = std::any_of(args.cbegin(), args.cend(),
                [](const Field &arg) { return arg.value == "-t" || arg.value.startsWith("--target-directory"); });
            if (!target && !operands.isEmpty())
                operands.removeLast();
            return anyAimed(operands, usersEntries);
        }
        if (program == "find")
            return findRemoves(args, offset, depth);
        if (program == "rsync") {
            const bool deletes = std::any_of(args.cbegin(), args.cend(), [](const Field &arg) {
                return arg.value.startsWith("--del") || arg.value == "--remove-source-files";
            });
            const QList<Field> operands = operandsOf(args, { "-e", "--rsh", "-f", "--filter", "--exclude", "--include" });
            return deletes && !operands.isEmpty() && aims(operands.back(), anywhere);
        }
        if (program == "git") {
            bool outside = m_outside;
            qsizetype n = 0;
            for (; n < args.size(); ++n) {
                const QByteArray &arg = args[n].value;
                if ((arg == "-C" || arg == "--work-tree" || arg == "--git-dir") && n + 1 < args.size()) {
                    outside = outside || aims(args[n + 1], anywhere);
                    ++n;
                    continue;
                }
                if (arg.startsWith("--work-tree=") || arg.startsWith("--git-dir=")) {
                    Field there { arg.sliced(arg.indexOf('=') + 1), args[n].unknown };
                    outside = outside || aims(there, anywhere);
                    continue;
                }
                if (arg == "-c") {
                    ++n;
                    continue;
                }
                if (!arg.startsWith('-'))
                    break;
            }
            if (n >= args.size() || args[n].value != "clean")
                return false;
            const bool force = std::any_of(args.cbegin() + n + 1, args.cend(), [](const Field &arg) {
                return arg.value == "--force"
                    || (arg.value.startsWith('-') && !arg.value.startsWith("--") && arg.value.contains('f'));
            });
            return force && outside;
        }
        return false;
    }

    bool findRemoves(const QList<Field> &args, qsizetype offset, int depth)
    {
        qsizetype n = 0;
        while (n < args.size() && (args[n].value == "-H" || args[n].value == "-L" || args[n].value == "-P"))
            ++n;
        QList<Field> starts;
        for (; n < args.size(); ++n) {
            const QByteArray &arg = args[n].value;
            if (!args[n].unknown && (arg.startsWith('-') || arg == "(" || arg == "!" || arg == ","))
                break;
            starts.append(args[n]);
        }
        const bool aimed = std::any_of(
            starts.cbegin(), starts.cend(), [](const Field &start) { return aims(start, anywhere); });
        for (; n < args.size(); ++n) {
            const QByteArray &arg = args[n].value;
            if (arg == "-delete" && aimed)
                return true;
            if (arg != "-exec" && arg != "-execdir" && arg != "-ok" && arg != "-okdir")
                continue;
            // The command up to ";" or "+", "{}" standing for each file found.
            QList<Field> command;
            for (++n; n < args.size() && args[n].value != ";" && args[n].value != "+"; ++n) {
                Field one = args[n];
                if (one.value.contains("{}") && !starts.isEmpty())
                    one = starts.front();
                command.append(one);
            }
            if (!command.isEmpty() && depth < maxDepth && removesWords(command, offset, depth + 1))
                return true;
        }
        return false;
    }

    void merge(const Settings &more)
    {
        for (auto it = more.variables.cbegin(); it != more.variables.cend(); ++it) {
            QList<QByteArray> &values = m_settings.variables[it.key()];
            for (const QByteArray &value : *it) {
                if (values.size() < maxAlternatives && !values.contains(value))
                    values.append(value);
            }
        }
        for (auto it = more.aliases.cbegin(); it != more.aliases.cend(); ++it)
            m_settings.aliases.insert(it.key(), it.value());
        for (const char c : more.ifs) {
            if (!m_settings.ifs.contains(c))
                m_settings.ifs += c;
        }
        if (more.ifsValue != " ")
            m_settings.ifsValue = more.ifsValue;
    }

    Settings m_settings;
    bool m_outside = false;
    QList<Command> m_inner;
};

// Whether the text could hold a removal at all: a remover's name, an
// option or a place a fail-closed reading asks for.
bool mayRemove(QByteArrayView text)
{
    for (const char *sign : { "rm", "unlink", "shred", "mv", "find", "rsync", "git", "alias", "-r", "-R", "-delete" }) {
        if (text.contains(sign))
            return true;
    }
    return false;
}

} // namespace

} // namespace FileRemovals

namespace FileRemovals {

std::vector<int> lines(QByteArrayView text)
{
    if (!mayRemove(text))
        return {};
    const QList<Command> commands = commandsOf(text, -1);
    Judge judge(settingsOf(commands));
    std::vector<qsizetype> offsets;
    for (const Command &command : commands) {
        judge.inner().clear();
        if (judge.removes(command, 0)) {
            offsets.push_back(command.offset);
        } else {
            // The commands of a substitution it could not tell.
            for (qsizetype n = 0; n < judge.inner().size() && n < 64; ++n) {
                const Command inner = judge.inner()[n];
                if (judge.removes(inner, 1)) {
                    offsets.push_back(command.offset);
                    break;
                }
            }
        }
        judge.noteFolder(command, 0);
    }
    std::vector<int> found = ShellWords::scannerLines(text, offsets);
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

} // namespace FileRemovals
