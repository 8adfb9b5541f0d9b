#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>

// One fenced code block of a Markdown file, as a CommonMark renderer shows it.
struct MarkdownFencedBlock
{
    // The file's line (from 0) that holds the block's first line; each later
    // line of the block is on the file's next line.
    std::size_t firstLine = 0;
    // The info string's first word, escapes and entities resolved ("python"
    // for "```py&#116;hon title=x"); empty for none.
    QByteArray language;
    // The block's lines as shown, without container prefixes ("> ", a list
    // item's indentation), the fence's own indentation or line ends.
    QList<QByteArray> lines;
};
