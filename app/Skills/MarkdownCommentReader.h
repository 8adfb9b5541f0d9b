#pragma once

#include "Skills/CommentReader.h"

#include <QByteArrayView>

#include <memory>
#include <optional>
#include <vector>

// Comment lines of Markdown. Prose is never a comment, HTML comments
// included: an agent reads what they hide from a person. A fenced code block
// whose info string names a modelled language is read by a fresh reader of
// that language; its fence lines are live, and the reader's being lost ends
// the file's comments.
class MarkdownCommentReader final : public CommentReader
{
public:
    LineReading read(QByteArrayView line, SourceLineEnd end) override;

private:
    struct Fence
    {
        char marker = '`';
        qsizetype length = 3;
        // Columns of blanks before the opening fence.
        qsizetype indent = 0;
        // None for a language the scanner does not model. An indented fence
        // has two: one reads its lines as written, one as rendered (the
        // fence's indentation taken off); both must say comment.
        std::vector<std::unique_ptr<CommentReader>> readers;
    };

    static std::optional<Fence> fenceOpenedBy(QByteArrayView line);
    bool closesFence(QByteArrayView line) const;
    bool leavesFence(QByteArrayView line) const;
    LineReading readInFence(QByteArrayView line, SourceLineEnd end);
    void followHtmlComments(QByteArrayView line);

    std::optional<Fence> m_fence;
    bool m_insideHtmlComment = false;
};
