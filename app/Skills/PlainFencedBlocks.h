#pragma once

#include "Skills/MarkdownFencedBlock.h"

#include <QByteArrayView>

#include <optional>
#include <vector>

// Markdown's fenced code blocks read without a CommonMark parser, for the
// common document whose every fence stands at the start of its line, outside
// any list, quote or HTML block. Such a fence opens wherever it stands (it
// ends a paragraph, a list, a quote or a table), and its lines run to the
// closing fence whatever they hold, so a line-by-line reading gives what
// cmark-gfm gives. Any document it cannot vouch for is left to the parser.
namespace PlainFencedBlocks {

// Keeps a block by its info string's first word.
using LanguageFilter = bool (*)(QByteArrayView language);

// The blocks as MarkdownFencedBlocks reads them, in the order they open
// (only those wanted passes, when given); nullopt when some line may be read
// otherwise by a parser: a fence marker that is not at its line's start or
// is followed by an info string with an escape, an entity or a control
// character, an opening fence longer than 255 characters, a line that may
// open an HTML block, a zero byte, a byte-order mark, bytes that are not UTF-8.
std::optional<std::vector<MarkdownFencedBlock>> read(
    QByteArrayView utf8Text, LanguageFilter wanted = nullptr);

} // namespace PlainFencedBlocks
