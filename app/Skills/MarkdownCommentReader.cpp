#include "Skills/MarkdownCommentReader.h"

#include "Skills/CommentLanguages.h"
#include "Skills/MarkdownFencedBlocks.h"

MarkdownCommentReader::MarkdownCommentReader(QByteArrayView utf8Text, CommentLanguageSet unread)
    : m_unread(unread)
{
    // Most Markdown has no block of a modelled language: it is never parsed.
    if (!CommentLanguages::mayHoldReadFence(utf8Text))
        return;
    for (MarkdownFencedBlock &block : MarkdownFencedBlocks::read(utf8Text)) {
        const CommentLanguage language = CommentLanguages::ofFencedBlock(block);
        if (language == CommentLanguage::none)
            continue;
        if (auto reader = CommentLanguages::newReader(language))
            m_blocks.push_back({ std::move(block), language, std::move(reader) });
    }
}

MarkdownCommentReader::~MarkdownCommentReader() = default;

LineReading MarkdownCommentReader::read(QByteArrayView, SourceLineEnd)
{
    const std::size_t line = m_line++;
    m_lastLanguage = CommentLanguage::markdown;
    while (m_nextBlock < m_blocks.size()) {
        const ReadBlock &read = m_blocks[m_nextBlock];
        if (line < read.block.firstLine)
            return LineReading::live;
        const std::size_t inside = line - read.block.firstLine;
        if (inside < static_cast<std::size_t>(read.block.lines.size())) {
            m_lastLanguage = read.language;
            // The block's line as shown; a renderer ends every line at LF.
            const LineReading reading = read.reader->read(read.block.lines[qsizetype(inside)], SourceLineEnd::lf);
            return reading == LineReading::comment && (m_unread & languageBit(read.language)) ? LineReading::live
                                                                                            : reading;
        }
        ++m_nextBlock;
    }
    return LineReading::live;
}
