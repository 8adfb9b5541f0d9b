#pragma once

#include "Skills/CommentReader.h"
#include "Skills/MarkdownFencedBlock.h"

#include <QByteArrayView>

#include <memory>
#include <optional>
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
//
// The file is parsed only once a line that may be a comment is read (not
// passed on the way to another): one after a line that may open such a
// fence, holding "#" or "/" first after its container's blanks and ">" (or
// any line once "/*" has been seen). Every other line is live whatever the
// blocks are.
class MarkdownCommentReader final : public CommentReader
{
public:
    // utf8Text: the whole file, kept by the caller while the reader lives;
    // its lines are then read in order. unread: languages whose comments are
    // live (a program of the package reads its own text in them); their
    // blocks are still read, and one that is lost ends the file's comments
    // all the same.
    explicit MarkdownCommentReader(QByteArrayView utf8Text, CommentLanguageSet unread = 0);
    // The same where the first read fence's offset is known (CommentLanguages::firstReadFence).
    MarkdownCommentReader(QByteArrayView utf8Text, CommentLanguageSet unread, qsizetype firstReadFence);
    ~MarkdownCommentReader() override;

    LineReading read(QByteArrayView line, SourceLineEnd end) override;
    LineReading pass(QByteArrayView line, SourceLineEnd end) override;
    CommentLanguage languageOfLastLine() const override { return m_lastLanguage; }

private:
    struct ReadBlock
    {
        MarkdownFencedBlock block;
        CommentLanguage language = CommentLanguage::none;
        std::unique_ptr<CommentReader> reader;
    };

    void parse();
    // The line's reading by the blocks, lines read in order from the first.
    LineReading readParsed(std::size_t line);

    QByteArrayView m_text;
    // The first line that may open a fence of a modelled language; none: no line can.
    std::optional<std::size_t> m_firstOpening;
    bool m_parsed = false;
    bool m_sawBlockComment = false;
    // Only the blocks read, in file order.
    std::vector<ReadBlock> m_blocks;
    std::size_t m_nextBlock = 0;
    std::size_t m_line = 0;
    CommentLanguageSet m_unread = 0;
    CommentLanguage m_lastLanguage = CommentLanguage::markdown;
};
