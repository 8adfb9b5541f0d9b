#pragma once

#include "Skills/MarkdownFencedBlock.h"

#include <QByteArrayView>

#include <vector>

// Markdown's fenced code blocks as cmark-gfm (GitHub's renderer, with its
// table, strikethrough, autolink, tag filter and task list extensions) reads
// the file's block structure: a fence inside an HTML block, under an open
// HTML comment or behind a closing fence that CommonMark does not take as
// one is never code, whatever a simpler reading makes of it.
namespace MarkdownFencedBlocks {

// In the order they open. utf8Text: the whole file; lines end at LF, CR LF
// and a lone CR, as the scanner splits them.
std::vector<MarkdownFencedBlock> read(QByteArrayView utf8Text);

} // namespace MarkdownFencedBlocks
