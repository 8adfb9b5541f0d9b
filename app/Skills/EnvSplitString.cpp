#include "Skills/EnvSplitString.h"

#include <QList>

namespace EnvSplitString {

namespace {

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameByte(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// Bytes a shell reads as themselves in a bare word.
bool isPlainForShell(char c)
{
    return isNameByte(c) || c == '/' || c == '.' || c == ',' || c == ':' || c == '@' || c == '%' || c == '+'
        || c == '=' || c == '-';
}

// One word env makes: literal runs and variables, in order.
class Word
{
public:
    void appendLiteral(char c)
    {
        m_any = true;
        m_literal += c;
    }
    void appendVariable(QByteArrayView name)
    {
        flushLiteral();
        m_any = true;
        m_variables.append(name.toByteArray());
        m_text += "\"${" + name.toByteArray() + "}\"";
    }
    // Quotes make a word even when empty.
    void markQuoted() { m_any = m_quoted = true; }
    bool any() const { return m_any; }

    QByteArray shellText()
    {
        flushLiteral();
        // A word of variables alone goes when they are empty, as with env.
        if (!m_quoted && m_onlyVariables && !m_variables.isEmpty())
            return QByteArray(m_text).replace("\"", "");
        return m_text.isEmpty() ? QByteArray("''") : m_text;
    }

private:
    void flushLiteral()
    {
        if (m_literal.isEmpty())
            return;
        m_onlyVariables = false;
        bool plain = true;
        for (const char c : m_literal)
            plain = plain && isPlainForShell(c);
        m_text += plain ? m_literal : '\'' + QByteArray(m_literal).replace("'", "'\\''") + '\'';
        m_literal.clear();
    }

    QByteArray m_literal;
    QByteArray m_text;
    QList<QByteArray> m_variables;
    bool m_any = false;
    bool m_quoted = false;
    bool m_onlyVariables = true;
};

// The byte an escape outside single quotes stands for; 0 where env refuses it.
char escaped(char c)
{
    switch (c) {
    case 't': return '\t';
    case 'n': return '\n';
    case 'v': return '\v';
    case 'f': return '\f';
    case 'r': return '\r';
    case '"':
    case '\'':
    case '\\':
    case '$':
    case '#':
        return c;
    default: return 0;
    }
}

} // namespace

std::optional<QByteArray> asShellWords(QByteArrayView string)
{
    QByteArrayList words;
    Word word;
    const auto endWord = [&] {
        if (word.any()) {
            const QByteArray text = word.shellText();
            if (!text.isEmpty())
                words.append(text);
        }
        word = Word();
    };
    char quote = 0;
    qsizetype at = 0;
    const qsizetype size = string.size();
    while (at < size) {
        const char c = string[at];
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else if (c == '\\' && at + 1 < size && (string[at + 1] == '\\' || string[at + 1] == '\'')) {
                word.appendLiteral(string[++at]);
            } else {
                word.appendLiteral(c);
            }
            ++at;
            continue;
        }
        if (quote == 0 && isSeparator(c)) {
            endWord();
            ++at;
            continue;
        }
        if (quote == 0 && c == '#' && !word.any())
            break;
        if (c == '\'' || c == '"') {
            if (quote == c) {
                quote = 0;
            } else if (quote == 0) {
                quote = c;
                word.markQuoted();
            } else {
                word.appendLiteral(c);
            }
            ++at;
            continue;
        }
        if (c == '\\') {
            if (at + 1 >= size)
                return std::nullopt;
            const char next = string[at + 1];
            at += 2;
            if (next == 'c') {
                if (quote)
                    return std::nullopt;
                endWord();
                return words.join(' ');
            }
            if (next == '_') {
                if (quote) {
                    word.appendLiteral(' ');
                } else {
                    endWord();
                }
                continue;
            }
            const char byte = escaped(next);
            if (!byte)
                return std::nullopt;
            word.appendLiteral(byte);
            continue;
        }
        if (c == '$') {
            if (at + 2 >= size || string[at + 1] != '{' || !isNameStart(string[at + 2]))
                return std::nullopt;
            qsizetype end = at + 3;
            while (end < size && isNameByte(string[end]))
                ++end;
            if (end >= size || string[end] != '}')
                return std::nullopt;
            word.appendVariable(string.sliced(at + 2, end - at - 2));
            at = end + 1;
            continue;
        }
        word.appendLiteral(c);
        ++at;
    }
    if (quote)
        return std::nullopt;
    endWord();
    return words.join(' ');
}

} // namespace EnvSplitString
