#pragma once

#include "Skills/CommentSyntax.h"
#include "Skills/OpenStringTracker.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// Decides, line by line, whether a line of a skill file is a comment, for the
// rules that report commented-out code apart from live code. A line is a
// comment only where the file's own language makes it one (CommentSyntax) and
// only when it holds nothing but comments: a comment after code leaves the
// line live, and so does code after a block comment closes. In Markdown prose
// nothing is a comment (an agent reads what an HTML comment hides from a
// person). In doubt a line is live. Lines are given as the file has them,
// as bytes (UTF-8 or not): a here-document's word is matched case and all.
class CommentLineDetector
{
public:
    // The language comes from the path, else from the file's "#!" first line.
    CommentLineDetector(const QString &relativePath, QByteArrayView firstLine);
    explicit CommentLineDetector(CommentSyntax syntax);

    // Judged with the state the earlier lines left. afterLoneCR: the line
    // begins after a CR that no LF followed, which some interpreters (shells)
    // do not take for a line end.
    bool isCommentLine(QByteArrayView line, bool afterLoneCR = false) const;
    // After the line's rules: carries open block and HTML comments and
    // Markdown code fences on; end is how the line ended.
    void updateCommentState(
        QByteArrayView line, OpenStringTracker::LineEnd end = OpenStringTracker::LineEnd::lf);
    // Whether updateCommentState must see this line even when it holds no
    // comment, fence or quote marker (inside a fence, which a dedent may end,
    // or inside a string or here-document).
    bool needsEveryLine() const { return m_fence.has_value() || m_strings.isOpen(); }

    bool insideBlockComment() const { return m_insideBlockComment; }
    bool insideHTMLComment() const { return m_insideHTMLComment; }

private:
    struct Fence
    {
        char marker = '`';
        qsizetype length = 3;
        // Columns of blanks before the opening fence.
        qsizetype indent = 0;
        CommentSyntax syntax;
    };

    const CommentSyntax &syntaxNow() const { return m_fence ? m_fence->syntax : m_file; }
    static std::optional<Fence> fenceOpenedBy(QByteArrayView lowerLine);
    bool closesFence(QByteArrayView lowerLine) const;
    bool leavesFence(QByteArrayView lowerLine) const;

    CommentSyntax m_file;
    // Markdown only: the fenced code block the line is in.
    std::optional<Fence> m_fence;
    bool m_insideBlockComment = false;
    bool m_insideHTMLComment = false;
    OpenStringTracker m_strings;
};
