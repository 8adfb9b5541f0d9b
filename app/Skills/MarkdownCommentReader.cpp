#include "Skills/MarkdownCommentReader.h"

#include "Core/ByteSearch.h"
#include "Skills/CommentLanguages.h"
#include "Skills/MarkdownFencedBlocks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The line (from 0) that holds the byte at offset; lines end at LF, CR LF and a lone CR.
std::size_t lineOf(QByteArrayView text, qsizetype offset)
{
    const QByteArrayView before = text.first(offset);
    // Without a CR, lines are counted by their LFs alone.
    if (!ByteSearch::holds(before, '\r'))
        return static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    std::size_t line = 0;
    for (qsizetype at = 0; at < offset; ++at) {
        if (text[at] == '\n' || (text[at] == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n')))
            ++line;
    }
    return line;
}

// Whether the line may be a Python or JavaScript comment inside a block: a
// block's line is the file's without its container's blanks and ">" marks.
bool mayOpenComment(QByteArrayView line)
{
    qsizetype at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '>'))
        ++at;
    return at < line.size() && (line[at] == '#' || line[at] == '/');
}

// Whether the line holds "/*", which may open a JavaScript comment that runs
// over later lines (a search by its rare first byte).
bool holdsCommentOpening(QByteArrayView line)
{
    return std::string_view(line.data(), static_cast<std::size_t>(line.size())).find("/*")
        != std::string_view::npos;
}

} // namespace

MarkdownCommentReader::MarkdownCommentReader(QByteArrayView utf8Text, CommentLanguageSet unread)
    : m_text(utf8Text)
    , m_unread(unread)
{
    // Most Markdown has no block of a modelled language: it is never parsed.
    if (const std::optional<qsizetype> opening = CommentLanguages::firstReadFence(utf8Text))
        m_firstOpening = lineOf(utf8Text, *opening);
}

MarkdownCommentReader::MarkdownCommentReader(
    QByteArrayView utf8Text, CommentLanguageSet unread, qsizetype firstReadFence)
    : m_text(utf8Text)
    , m_firstOpening(lineOf(utf8Text, firstReadFence))
    , m_unread(unread)
{
}

MarkdownCommentReader::~MarkdownCommentReader() = default;

void MarkdownCommentReader::parse()
{
    m_parsed = true;
    for (MarkdownFencedBlock &block :
        MarkdownFencedBlocks::read(m_text, CommentLanguages::namesReadLanguage)) {
        const CommentLanguage language = CommentLanguages::ofFencedBlock(block);
        if (language == CommentLanguage::none)
            continue;
        if (auto reader = CommentLanguages::newReader(language))
            m_blocks.push_back({ std::move(block), language, std::move(reader) });
    }
}

LineReading MarkdownCommentReader::read(QByteArrayView line, SourceLineEnd)
{
    const std::size_t index = m_line++;
    m_lastLanguage = CommentLanguage::markdown;
    if (!m_parsed) {
        if (!m_firstOpening || index <= *m_firstOpening)
            return LineReading::live;
        m_sawBlockComment = m_sawBlockComment || holdsCommentOpening(line);
        if (!m_sawBlockComment && !mayOpenComment(line))
            return LineReading::live;
        parse();
        // The blocks' readers catch up on the lines passed over, which were
        // live whatever they were; one lost among them ends the comments here.
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (readParsed(earlier) == LineReading::lost)
                return LineReading::lost;
        }
    }
    return readParsed(index);
}

LineReading MarkdownCommentReader::pass(QByteArrayView line, SourceLineEnd end)
{
    if (m_parsed)
        return read(line, end);
    const std::size_t index = m_line++;
    m_lastLanguage = CommentLanguage::markdown;
    if (m_firstOpening && index > *m_firstOpening)
        m_sawBlockComment = m_sawBlockComment || holdsCommentOpening(line);
    return LineReading::live;
}

LineReading MarkdownCommentReader::readParsed(std::size_t line)
{
    m_lastLanguage = CommentLanguage::markdown;
    while (m_nextBlock < m_blocks.size()) {
        const ReadBlock &read = m_blocks[m_nextBlock];
        if (line < read.block.firstLine)
            return LineReading::live;
        const std::size_t inside = line - read.block.firstLine;
        if (inside < static_cast<std::size_t>(read.block.lines.size())) {
            m_lastLanguage = read.language;
            // The block's line as shown; a renderer ends every line at LF.
            const LineReading reading
                = read.reader->read(read.block.lines[qsizetype(inside)], SourceLineEnd::lf);
            return reading == LineReading::comment && (m_unread & languageBit(read.language))
                ? LineReading::live
                : reading;
        }
        ++m_nextBlock;
    }
    return LineReading::live;
}
