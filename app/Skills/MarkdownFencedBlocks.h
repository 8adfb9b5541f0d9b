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

// Keeps a block by its info string's first word.
using LanguageFilter = bool (*)(QByteArrayView language);

// In the order they open; only those wanted passes, when given. utf8Text:
// the whole file; lines end at LF, CR LF and a lone CR, as the scanner splits them.
std::vector<MarkdownFencedBlock> read(QByteArrayView utf8Text, LanguageFilter wanted = nullptr);

// The same by cmark-gfm itself, which read leaves to documents whose lines
// PlainFencedBlocks cannot vouch for.
std::vector<MarkdownFencedBlock> readByParser(QByteArrayView utf8Text);

} // namespace MarkdownFencedBlocks
