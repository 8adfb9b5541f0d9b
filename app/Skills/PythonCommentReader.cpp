#include "Skills/PythonCommentReader.h"

#include "Skills/SourceEncodingDeclaration.h"

#include <array>

namespace {

enum class ByteClass : std::uint8_t { code, blank, hash, quote, backslash, bang, invalid };

// How code (outside strings and comments) reads each byte. Bytes above 0x7F
// are code: Python takes them only in names.
constexpr std::array<ByteClass, 256> byteClasses = [] {
    std::array<ByteClass, 256> classes {};
    for (int c = 0; c < 0x20; ++c)
        classes[c] = ByteClass::invalid;
    classes[0x7F] = ByteClass::invalid;
    for (const char c : { '$', '?', '`' })
        classes[static_cast<unsigned char>(c)] = ByteClass::invalid;
    for (const char c : { ' ', '\t', '\f' })
        classes[static_cast<unsigned char>(c)] = ByteClass::blank;
    classes['#'] = ByteClass::hash;
    classes['\''] = ByteClass::quote;
    classes['"'] = ByteClass::quote;
    classes['\\'] = ByteClass::backslash;
    classes['!'] = ByteClass::bang;
    return classes;
}();

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
        || static_cast<unsigned char>(c) >= 0x80;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isFormatLetter(char c)
{
    return c == 'f' || c == 'F' || c == 't' || c == 'T';
}

// Whether the name right before a quote makes the string an f-string (or a
// t-string, which later Pythons read alike). The tokenizer takes the whole
// name as a prefix or none of it ("elif" is no prefix).
bool isFormatted(QByteArrayView name)
{
    if (name.size() == 1)
        return isFormatLetter(name[0]);
    if (name.size() != 2)
        return false;
    const bool raw0 = name[0] == 'r' || name[0] == 'R';
    const bool raw1 = name[1] == 'r' || name[1] == 'R';
    return (raw0 && isFormatLetter(name[1])) || (isFormatLetter(name[0]) && raw1);
}

constexpr QByteArrayView byteOrderMark("\xEF\xBB\xBF");

} // namespace

// Python ends a line at LF, CR LF and a lone CR alike, so how it ended does not matter.
LineReading PythonCommentReader::read(QByteArrayView line, SourceLineEnd)
{
    ++m_lineNumber;
    if (m_lineNumber == 1 && line.startsWith(byteOrderMark)) {
        line = line.sliced(byteOrderMark.size());
        m_byteOrderMark = true;
    }
    if ((m_lineNumber == 1 || (m_lineNumber == 2 && m_secondLineDeclares))
        && SourceEncodingDeclaration::ofPythonLine(line, m_byteOrderMark).decoding
            == SourceEncodingDeclaration::Decoding::unsupported)
        return LineReading::lost;
    if (m_lineNumber == 1)
        m_secondLineDeclares = SourceEncodingDeclaration::pythonReadsSecondLineAfter(line);
    if (line.contains('\0') || !line.isValidUtf8())
        return LineReading::lost;

    // A line that begins inside a string is live whatever follows.
    bool live = m_joined || m_quote != 0;
    m_joined = false;
    qsizetype at = 0;
    while (true) {
        if (m_quote != 0) {
            switch (readString(line, at)) {
            case StringEnd::closed:
                break;
            case StringEnd::open:
                return LineReading::live;
            case StringEnd::lost:
                return LineReading::lost;
            }
        }
        if (at >= line.size())
            break;
        switch (byteClasses[static_cast<unsigned char>(line[at])]) {
        case ByteClass::blank:
            ++at;
            break;
        case ByteClass::hash:
            return live ? LineReading::live : LineReading::comment;
        case ByteClass::quote:
            live = true;
            // The loop's head reads the string it opens.
            if (!openString(line, at))
                return LineReading::lost;
            break;
        case ByteClass::backslash:
            // Only at the line's end, where it joins the next line to this one.
            if (at + 1 != line.size())
                return LineReading::lost;
            m_joined = true;
            return LineReading::live;
        case ByteClass::invalid:
            return LineReading::lost;
        case ByteClass::bang:
            // "!=" only: a lone "!" is an error but in 3.12's f-string fields.
            if (at + 1 == line.size() || line[at + 1] != '=')
                return LineReading::lost;
            live = true;
            at += 2;
            break;
        case ByteClass::code:
            live = true;
            do
                ++at;
            while (at < line.size() && byteClasses[static_cast<unsigned char>(line[at])] == ByteClass::code);
            break;
        }
    }
    return LineReading::live;
}

bool PythonCommentReader::openString(QByteArrayView line, qsizetype &at)
{
    qsizetype nameStart = at;
    while (nameStart > 0 && isNameByte(line[nameStart - 1]))
        --nameStart;
    // A number right before a quote ("1f'", "0x1f'") ends where the version
    // reading it says, or is an error in some: the prefix is not certain.
    if (nameStart < at && isDigit(line[nameStart]))
        return false;
    m_formatted = isFormatted(line.sliced(nameStart, at - nameStart));
    m_fieldDepth = 0;
    m_quote = line[at];
    m_triple = at + 2 < line.size() && line[at + 1] == m_quote && line[at + 2] == m_quote;
    at += m_triple ? 3 : 1;
    return true;
}

PythonCommentReader::StringEnd PythonCommentReader::readString(QByteArrayView line, qsizetype &at)
{
    const qsizetype size = line.size();
    while (at < size) {
        const char c = line[at];
        if (m_fieldDepth > 0) {
            // Python 3.12 reads a replacement field as code (strings, comments
            // and all); 3.11 read it as part of the string.
            if (c == '\'' || c == '"' || c == '#' || c == '\\')
                return StringEnd::lost;
            if (c == '{')
                ++m_fieldDepth;
            else if (c == '}')
                --m_fieldDepth;
            ++at;
            continue;
        }
        if (c == '\\') {
            if (at + 1 == size) {
                // The escaped line end: the string goes on on the next line.
                if (m_formatted)
                    return StringEnd::lost;
                at = size;
                return StringEnd::open;
            }
            const char escaped = line[at + 1];
            if (m_formatted && (escaped == '{' || escaped == '}' || escaped == 'N'))
                return StringEnd::lost;
            at += 2;
            continue;
        }
        if (c == m_quote) {
            if (!m_triple) {
                ++at;
                m_quote = 0;
                return StringEnd::closed;
            }
            if (at + 2 < size && line[at + 1] == m_quote && line[at + 2] == m_quote) {
                at += 3;
                m_quote = 0;
                return StringEnd::closed;
            }
        } else if (m_formatted && (c == '{' || c == '}')) {
            if (at + 1 < size && line[at + 1] == c) {
                at += 2;
                continue;
            }
            if (c == '}')
                return StringEnd::lost;
            m_fieldDepth = 1;
        }
        ++at;
    }
    // A line end inside a replacement field, or one that leaves a one-quote
    // string open (an error in Python).
    if (m_fieldDepth > 0 || !m_triple)
        return StringEnd::lost;
    return StringEnd::open;
}
