#include "Platform/CompoundText.h"

#include <algorithm>
#include <memory>
#include <unicode/ucnv.h>
#include <utility>

namespace {

constexpr char escape = 0x1b;
constexpr unsigned char controlSequenceIntroducer = 0x9b;

// A character set as one of ICU's converters reads it: each character's bytes
// with their high bit set (the sets' EUC form), after a single-shot prefix for
// the sets EUC-JP reaches only so.
struct Charset
{
    // Null for ASCII and for a set not known here.
    const char *converter = nullptr;
    int width = 1;
    char prefix = 0;
    bool known = true;
};

constexpr Charset ascii {};
constexpr Charset unknown { nullptr, 1, 0, false };

Charset iso8859RightHalf(char final)
{
    // The ISO-IR final bytes of the ISO 8859 right halves.
    static constexpr std::pair<char, const char *> parts[]
        = { { 'A', "ISO-8859-1" }, { 'B', "ISO-8859-2" }, { 'C', "ISO-8859-3" }, { 'D', "ISO-8859-4" },
              { 'F', "ISO-8859-7" }, { 'G', "ISO-8859-6" }, { 'H', "ISO-8859-8" }, { 'L', "ISO-8859-5" },
              { 'M', "ISO-8859-9" }, { 'V', "ISO-8859-10" }, { 'T', "TIS-620" }, { 'Y', "ISO-8859-13" },
              { '_', "ISO-8859-14" }, { 'b', "ISO-8859-15" }, { 'f', "ISO-8859-16" } };
    for (const auto &[code, converter] : parts) {
        if (code == final)
            return { converter };
    }
    return unknown;
}

Charset singleByteSet(char final)
{
    switch (final) {
    case 'B': // ASCII
    case 'J': // JIS X 0201 Roman: ASCII but for two rarely used signs
        return ascii;
    case 'I': // JIS X 0201 Katakana
        return { "EUC-JP", 1, char(0x8e) };
    }
    return unknown;
}

Charset doubleByteSet(char final)
{
    switch (final) {
    case '@':
    case 'B':
        return { "EUC-JP", 2 };
    case 'A':
        return { "GB2312", 2 };
    case 'C':
        return { "EUC-KR", 2 };
    case 'D':
        return { "EUC-JP", 2, char(0x8f) };
    }
    return { nullptr, 2, 0, false };
}

// Another program wrote the name: only a plain one reaches ICU, never a path
// to a converter file nor options.
bool isEncodingName(const QByteArray &name)
{
    if (name.isEmpty() || name.size() > 40)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_';
    });
}

QString convert(const char *converterName, const QByteArray &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(
        ucnv_open(converterName, &status), &ucnv_close);
    if (U_FAILURE(status))
        return QString(bytes.size(), QChar::ReplacementCharacter);
    // Never more UTF-16 units than bytes, but for a character outside the BMP.
    QString text(2 * bytes.size() + 1, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()),
        int32_t(text.size()), bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return QString(bytes.size(), QChar::ReplacementCharacter);
    text.truncate(length);
    // Encodings such as UTF-7 spell any code unit: a NUL or a half surrogate is no title text.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (unit.isNull() || unit.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

class Decoder
{
public:
    explicit Decoder(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    QString run()
    {
        while (m_at < m_bytes.size()) {
            const auto byte = static_cast<unsigned char>(m_bytes[m_at]);
            if (byte == escape) {
                readEscape();
            } else if (byte == controlSequenceIntroducer) {
                skipControlSequence();
            } else if (byte >= 0x21 && byte <= 0x7e) {
                add(m_left, byte);
                ++m_at;
            } else if (byte >= 0xa0) {
                add(m_right, byte);
                ++m_at;
            } else {
                // Space, tab and newline stand for themselves; other controls mean nothing in a title.
                if (byte == ' ' || byte == '\t' || byte == '\n')
                    addText(QString(QLatin1Char(char(byte))));
                ++m_at;
            }
        }
        flush();
        return m_text;
    }

private:
    void readEscape()
    {
        qsizetype end = m_at + 1;
        while (end < m_bytes.size() && m_bytes[end] >= 0x20 && m_bytes[end] <= 0x2f)
            ++end;
        if (end >= m_bytes.size()) {
            m_at = m_bytes.size();
            return;
        }
        const QByteArray intermediates = m_bytes.mid(m_at + 1, end - m_at - 1);
        const char final = m_bytes[end];
        m_at = end + 1;
        if (intermediates == "(")
            m_left = singleByteSet(final);
        else if (intermediates == ")")
            m_right = singleByteSet(final);
        else if (intermediates == "-")
            m_right = iso8859RightHalf(final);
        else if (intermediates == "$" || intermediates == "$(")
            m_left = doubleByteSet(final);
        else if (intermediates == "$)")
            m_right = doubleByteSet(final);
        else if (intermediates == "%" && final == 'G')
            readUtf8Segment();
        else if (intermediates == "%/")
            readExtendedSegment();
        else
            addText(QString(QChar::ReplacementCharacter));
    }

    // UTF-8 up to ESC % @ (XFree86's extension).
    void readUtf8Segment()
    {
        qsizetype end = m_bytes.indexOf("\x1b%@", m_at);
        if (end < 0)
            end = m_bytes.size();
        addText(QString::fromUtf8(m_bytes.mid(m_at, end - m_at)));
        m_at = std::min(end + 3, m_bytes.size());
    }

    // ESC % / <octets per character> M L <encoding name> STX <text>, M and L
    // counting the bytes after them.
    void readExtendedSegment()
    {
        if (m_at + 2 > m_bytes.size()) {
            m_at = m_bytes.size();
            return;
        }
        const auto lengthByte = [&](qsizetype at) { return static_cast<unsigned char>(m_bytes[at]) & 0x7f; };
        const int length = lengthByte(m_at) * 128 + lengthByte(m_at + 1);
        const QByteArray segment = m_bytes.mid(m_at + 2, length);
        m_at = std::min(m_at + 2 + length, m_bytes.size());
        const qsizetype separator = segment.indexOf('\x02');
        const QByteArray name = segment.left(std::max<qsizetype>(separator, 0));
        if (!isEncodingName(name)) {
            addText(QString(QChar::ReplacementCharacter));
            return;
        }
        addText(convert(name.constData(), segment.mid(separator + 1)));
    }

    void skipControlSequence()
    {
        ++m_at;
        while (m_at < m_bytes.size()) {
            const auto byte = static_cast<unsigned char>(m_bytes[m_at++]);
            if (byte >= 0x40 && byte <= 0x7e)
                break;
        }
    }

    void add(const Charset &charset, unsigned char byte)
    {
        if (!m_pending.isEmpty() && !sameSet(charset, m_pendingSet))
            flush();
        m_pendingSet = charset;
        if (charset.prefix && m_pending.size() % (charset.width + 1) == 0)
            m_pending.append(charset.prefix);
        m_pending.append(char(byte | 0x80));
    }

    void addText(const QString &text)
    {
        flush();
        m_text += text;
    }

    void flush()
    {
        if (m_pending.isEmpty())
            return;
        if (!m_pendingSet.known)
            m_text += QString(m_pending.size() / m_pendingSet.width, QChar::ReplacementCharacter);
        else if (!m_pendingSet.converter)
            for (const char byte : std::as_const(m_pending))
                m_text += QChar(char16_t(byte & 0x7f));
        else
            m_text += convert(m_pendingSet.converter, m_pending);
        m_pending.clear();
    }

    static bool sameSet(const Charset &a, const Charset &b)
    {
        return a.converter == b.converter && a.width == b.width && a.prefix == b.prefix && a.known == b.known;
    }

    const QByteArray &m_bytes;
    qsizetype m_at = 0;
    // What COMPOUND_TEXT starts with: ASCII on the left, Latin-1's right half on the right.
    Charset m_left = ascii;
    Charset m_right = iso8859RightHalf('A');
    QByteArray m_pending;
    Charset m_pendingSet;
    QString m_text;
};

} // namespace

QString CompoundText::decode(const QByteArray &bytes)
{
    return Decoder(bytes).run();
}
