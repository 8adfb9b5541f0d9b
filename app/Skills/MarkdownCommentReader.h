#pragma once

#include "Skills/CommentReader.h"
#include "Skills/MarkdownFencedBlock.h"

#include <QByteArrayView>

#include <memory>
#include <vector>

// Comment lines of Markdown. Prose is never a comment, HTML comments
// included: an agent reads what they hide from a person. The block structure
// is CommonMark's (MarkdownFencedBlocks): only a fenced code block whose info
// string's first word names Python or JavaScript is read, by a fresh reader
// of that language, over the block's lines as a renderer shows them. Fence
// lines, indented code, HTML blocks and blocks of any other language are
// live, and a block's reader being lost ends the file's comments.
class MarkdownCommentReader final : public CommentReader
{
public:
    // utf8Text: the whole file, whose lines are then read in order.
    explicit MarkdownCommentReader(QByteArrayView utf8Text);
    ~MarkdownCommentReader() override;

    LineReading read(QByteArrayView line, SourceLineEnd end) override;
    // Whether any block is read at all: without one, no line is a comment.
    bool readsAnyBlock() const { return !m_blocks.empty(); }

private:
    struct ReadBlock
    {
        MarkdownFencedBlock block;
        std::unique_ptr<CommentReader> reader;
    };

    // Only the blocks of a modelled language, in file order.
    std::vector<ReadBlock> m_blocks;
    std::size_t m_nextBlock = 0;
    std::size_t m_line = 0;
};
