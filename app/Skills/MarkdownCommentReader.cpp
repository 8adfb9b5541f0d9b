#include "Skills/MarkdownCommentReader.h"

#include "Skills/CommentLanguages.h"

#include <algorithm>

namespace {

bool isAsciiBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Length in bytes of a space separator (Unicode Zs) or tab starting at i, else 0.
qsizetype blankLengthAt(QByteArrayView text, qsizetype i)
{
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(text[k]); };
    const qsizetype left = text.size() - i;
    if (byte(i) == ' ' || byte(i) == '\t')
        return 1;
    if (left >= 2 && byte(i) == 0xC2 && byte(i + 1) == 0xA0)
        return 2; // U+00A0
    if (left >= 3 && byte(i) == 0xE1 && byte(i + 1) == 0x9A && byte(i + 2) == 0x80)
        return 3; // U+1680
    if (left >= 3 && byte(i) == 0xE2 && byte(i + 1) == 0x80
        && ((byte(i + 2) >= 0x80 && byte(i + 2) <= 0x8A) || byte(i + 2) == 0xAF))
        return 3; // U+2000..U+200A, U+202F
    if (left >= 3 && byte(i) == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) == 0x9F)
        return 3; // U+205F
    if (left >= 3 && byte(i) == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80)
        return 3; // U+3000
    return 0;
}

qsizetype leadingBlankLength(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size()) {
        const qsizetype blank = blankLengthAt(line, i);
        if (blank == 0)
            break;
        i += blank;
    }
    return i;
}

// Columns of ASCII blanks before the text (a tab to the next multiple of 4);
// Markdown takes no other space for indentation.
qsizetype indentColumns(QByteArrayView line, qsizetype *length = nullptr)
{
    qsizetype columns = 0;
    qsizetype i = 0;
    for (; i < line.size() && isAsciiBlank(line[i]); ++i)
        columns = line[i] == '\t' ? (columns / 4 + 1) * 4 : columns + 1;
    if (length)
        *length = i;
    return columns;
}

// The line with up to `columns` columns of indentation taken off, as a
// renderer shows a fenced block's line.
QByteArrayView withoutIndent(QByteArrayView line, qsizetype columns)
{
    qsizetype used = 0;
    qsizetype i = 0;
    for (; i < line.size() && isAsciiBlank(line[i]); ++i) {
        const qsizetype next = line[i] == '\t' ? (used / 4 + 1) * 4 : used + 1;
        if (next > columns)
            break;
        used = next;
    }
    return line.sliced(i);
}

bool isBlankLine(QByteArrayView line)
{
    return leadingBlankLength(line) == line.size();
}

qsizetype runLength(QByteArrayView text, char c)
{
    qsizetype n = 0;
    while (n < text.size() && text[n] == c)
        ++n;
    return n;
}

} // namespace

std::optional<MarkdownCommentReader::Fence> MarkdownCommentReader::fenceOpenedBy(QByteArrayView line)
{
    // Four columns of indentation make an indented code block, not a fence.
    qsizetype blanks = 0;
    const qsizetype indent = indentColumns(line, &blanks);
    const QByteArrayView trimmed = line.sliced(blanks);
    if (indent > 3 || trimmed.isEmpty() || (trimmed[0] != '`' && trimmed[0] != '~'))
        return std::nullopt;
    const qsizetype length = runLength(trimmed, trimmed[0]);
    const QByteArrayView info = trimmed.sliced(length);
    // "```a```" is inline code, not a fence.
    if (length < 3 || (trimmed[0] == '`' && info.contains('`')))
        return std::nullopt;
    Fence fence { trimmed[0], length, indent, {} };
    const CommentLanguage language = CommentLanguages::ofFenceInfo(info);
    for (int i = 0; i < (indent > 0 ? 2 : 1); ++i) {
        if (auto reader = CommentLanguages::newReader(language))
            fence.readers.push_back(std::move(reader));
    }
    return fence;
}

bool MarkdownCommentReader::closesFence(QByteArrayView line) const
{
    const QByteArrayView trimmed = line.sliced(leadingBlankLength(line));
    const qsizetype length = runLength(trimmed, m_fence->marker);
    if (length < m_fence->length)
        return false;
    const QByteArrayView rest = trimmed.sliced(length);
    return std::all_of(rest.begin(), rest.end(), isAsciiBlank);
}

// A fence indented under a list item ends with the item: at a line indented
// less than the fence. At the top level it would go on, but ending it early
// only leaves more lines live.
bool MarkdownCommentReader::leavesFence(QByteArrayView line) const
{
    return closesFence(line)
        || (m_fence->indent > 0 && !isBlankLine(line) && indentColumns(line) < m_fence->indent);
}

LineReading MarkdownCommentReader::readInFence(QByteArrayView line, SourceLineEnd end)
{
    if (m_fence->readers.empty())
        return LineReading::live;
    LineReading reading = LineReading::comment;
    for (std::size_t i = 0; i < m_fence->readers.size(); ++i) {
        const QByteArrayView text = i == 0 ? line : withoutIndent(line, m_fence->indent);
        const LineReading one = m_fence->readers[i]->read(text, end);
        if (one == LineReading::lost)
            return LineReading::lost;
        if (one == LineReading::live)
            reading = LineReading::live;
    }
    return reading;
}

// Only to keep a fence inside an HTML comment from opening: a line that
// begins with "<!--" (after blanks and closed comments) leaves the comment
// open until a "-->".
void MarkdownCommentReader::followHtmlComments(QByteArrayView line)
{
    qsizetype i = 0;
    while (true) {
        if (m_insideHtmlComment) {
            const qsizetype close = line.indexOf("-->", i);
            if (close < 0)
                return;
            i = close + 3;
            m_insideHtmlComment = false;
            continue;
        }
        i += leadingBlankLength(line.sliced(i));
        if (!line.sliced(i).startsWith("<!--"))
            return;
        m_insideHtmlComment = true;
        i += 4;
    }
}

LineReading MarkdownCommentReader::read(QByteArrayView line, SourceLineEnd end)
{
    if (m_fence) {
        if (!leavesFence(line))
            return readInFence(line, end);
        const bool closed = closesFence(line);
        m_fence.reset();
        if (closed)
            return LineReading::live;
        // A dedented line is prose again and may open a fence itself.
    }
    if (!m_insideHtmlComment) {
        if (auto fence = fenceOpenedBy(line)) {
            m_fence = std::move(fence);
            return LineReading::live;
        }
    }
    followHtmlComments(line);
    return LineReading::live;
}
