#include "Skills/MarkdownCommentReader.h"

#include "Skills/CommentLanguages.h"
#include "Skills/MarkdownFencedBlocks.h"

MarkdownCommentReader::MarkdownCommentReader(QByteArrayView utf8Text)
{
    for (MarkdownFencedBlock &block : MarkdownFencedBlocks::read(utf8Text)) {
        if (auto reader = CommentLanguages::newReader(CommentLanguages::ofFenceInfo(block.language)))
            m_blocks.push_back({ std::move(block), std::move(reader) });
    }
}

MarkdownCommentReader::~MarkdownCommentReader() = default;

LineReading MarkdownCommentReader::read(QByteArrayView, SourceLineEnd)
{
    const std::size_t line = m_line++;
    while (m_nextBlock < m_blocks.size()) {
        const MarkdownFencedBlock &block = m_blocks[m_nextBlock].block;
        if (line < block.firstLine)
            return LineReading::live;
        const std::size_t inside = line - block.firstLine;
        if (inside < static_cast<std::size_t>(block.lines.size()))
            // The block's line as shown; a renderer ends every line at LF.
            return m_blocks[m_nextBlock].reader->read(block.lines[qsizetype(inside)], SourceLineEnd::lf);
        ++m_nextBlock;
    }
    return LineReading::live;
}
