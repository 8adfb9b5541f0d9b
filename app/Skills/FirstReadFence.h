#pragma once

#include <QByteArrayView>

#include <optional>

// Where a document's first fence of a language read for comments opens
// (CommentLanguages::firstReadFence): searched at the first ask only, since
// the package's self-reading and the comment readers both ask of each
// Markdown file. Views the text: it must outlive this.
class FirstReadFence
{
public:
    explicit FirstReadFence(QByteArrayView utf8Text)
        : m_text(utf8Text)
    {
    }
    std::optional<qsizetype> opening();

private:
    QByteArrayView m_text;
    bool m_searched = false;
    std::optional<qsizetype> m_opening;
};
