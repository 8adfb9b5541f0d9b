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
// of that language, over the block's lines as a renderer shows them. A block
// whose first line is a "#!" line is read only when that line names the same
// language (with plain options only): the block is meant to be saved and
// started, and then the "#!" line decides what runs it. Fence lines, indented
// code, HTML blocks and blocks of any other language are live, and a block's
// reader being lost ends the file's comments.
class MarkdownCommentReader final : public CommentReader
{
public:
    // utf8Text: the whole file, whose lines are then read in order. unread:
    // languages whose comments are live (a program of the package reads its
    // own text in them); their blocks are still read, and one that is lost
    // ends the file's comments all the same.
    explicit MarkdownCommentReader(QByteArrayView utf8Text, CommentLanguageSet unread = 0);
    ~MarkdownCommentReader() override;

    LineReading read(QByteArrayView line, SourceLineEnd end) override;
    CommentLanguage languageOfLastLine() const override { return m_lastLanguage; }
    // Whether any block is read at all: without one, no line is a comment.
    bool readsAnyBlock() const { return !m_blocks.empty(); }

private:
    struct ReadBlock
    {
        MarkdownFencedBlock block;
        CommentLanguage language = CommentLanguage::none;
        std::unique_ptr<CommentReader> reader;
    };

    // Only the blocks read, in file order.
    std::vector<ReadBlock> m_blocks;
    std::size_t m_nextBlock = 0;
    std::size_t m_line = 0;
    CommentLanguageSet m_unread = 0;
    CommentLanguage m_lastLanguage = CommentLanguage::markdown;
};
