#pragma once

#include <QByteArrayView>
#include <QString>

// Decides, line by line, whether a line of a skill file is a comment, for the
// rules that report commented-out code apart from live code. Heuristic and
// language-agnostic: C-style, HTML and hash comments; hash lines in Markdown
// are headings. Lines are given lower-cased, as UTF-8.
class CommentLineDetector
{
public:
    explicit CommentLineDetector(const QString &relativePath);

    // Judged with the state the earlier lines left.
    bool isCommentLine(QByteArrayView lowerLine) const;
    // After the line's rules: carries open block and HTML comments on.
    void updateCommentState(QByteArrayView lowerLine);

    bool insideBlockComment() const { return m_insideBlockComment; }
    bool insideHTMLComment() const { return m_insideHTMLComment; }

    // Shell scripts and Dockerfiles.
    static bool isShellLikePath(const QString &relativePath);

private:
    // Shell-like files have no block comments: "/*" there is a glob (rm -rf ~/*).
    bool m_blockCommentsExist = true;
    bool m_hashLinesAreHeadings = false;
    bool m_insideBlockComment = false;
    bool m_insideHTMLComment = false;
};
