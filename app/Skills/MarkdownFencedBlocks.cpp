#include "Skills/MarkdownFencedBlocks.h"

#include "Skills/PlainFencedBlocks.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string_view>

namespace MarkdownFencedBlocks {
namespace {

struct ParserDeleter
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct IteratorDeleter
{
    void operator()(cmark_iter *iterator) const { cmark_iter_free(iterator); }
};

// GitHub's extensions that change which lines are blocks. Its others
// (strikethrough, autolink, tagfilter) work on inline text or the rendered
// HTML, after the blocks are settled, and would only cost time here.
constexpr const char *extensionNames[] = { "table", "tasklist" };

std::unique_ptr<cmark_parser, ParserDeleter> newParser()
{
    // Registering fills a process-wide list: once, whichever thread scans first.
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    for (const char *name : extensionNames) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    return parser;
}

QByteArray firstWord(const char *info)
{
    const QByteArrayView text(info ? info : "");
    qsizetype end = 0;
    while (
        end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' && text[end] != '\r')
        ++end;
    return text.first(end).toByteArray();
}

// The literal ends every line, the last too, with "\n" (cmark-gfm turns CR LF
// and a lone CR into it).
QList<QByteArray> literalLines(const char *literal)
{
    QByteArray text(literal ? literal : "");
    if (text.endsWith('\n'))
        text.chop(1);
    else if (text.isEmpty())
        return {};
    return text.split('\n');
}

// A scan asks for one document's blocks twice (its comments, then the
// package's self-reading): the last few parses on this thread are kept,
// each under a copy of its whole text.
class RecentParses
{
public:
    const std::vector<MarkdownFencedBlock> *find(QByteArrayView text) const
    {
        for (const Parse &parse : m_parses) {
            if (parse.text == text)
                return &parse.blocks;
        }
        return nullptr;
    }

    void keep(QByteArrayView text, const std::vector<MarkdownFencedBlock> &blocks)
    {
        if (text.size() > keptBytesLimit)
            return;
        while (!m_parses.empty()
            && (m_parses.size() >= keptCount || m_keptBytes + text.size() > keptBytesLimit)) {
            m_keptBytes -= m_parses.front().text.size();
            m_parses.pop_front();
        }
        m_parses.push_back({ text.toByteArray(), blocks });
        m_keptBytes += text.size();
    }

private:
    struct Parse
    {
        QByteArray text;
        std::vector<MarkdownFencedBlock> blocks;
    };
    static constexpr std::size_t keptCount = 8;
    static constexpr qsizetype keptBytesLimit = 4 * 1024 * 1024;
    std::deque<Parse> m_parses;
    qsizetype m_keptBytes = 0;
};

} // namespace

std::vector<MarkdownFencedBlock> readByParser(QByteArrayView utf8Text)
{
    const auto parser = newParser();
    cmark_parser_feed(parser.get(), utf8Text.data(), static_cast<std::size_t>(utf8Text.size()));
    const std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    std::vector<MarkdownFencedBlock> blocks;
    if (!document)
        return blocks;
    const std::unique_ptr<cmark_iter, IteratorDeleter> iterator(cmark_iter_new(document.get()));
    for (cmark_event_type event = cmark_iter_next(iterator.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iterator.get())) {
        cmark_node *node = cmark_iter_get_node(iterator.get());
        if (event != CMARK_EVENT_ENTER || cmark_node_get_type(node) != CMARK_NODE_CODE_BLOCK)
            continue;
        int length = 0;
        int offset = 0;
        char character = 0;
        if (!cmark_node_get_fenced(node, &length, &offset, &character))
            continue;
        // The block's lines follow the one its opening fence is on (lines counted from 1).
        MarkdownFencedBlock block;
        block.firstLine = static_cast<std::size_t>(cmark_node_get_start_line(node));
        block.language = firstWord(cmark_node_get_fence_info(node));
        block.lines = literalLines(cmark_node_get_literal(node));
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<MarkdownFencedBlock> read(QByteArrayView utf8Text, LanguageFilter wanted)
{
    // Without a fence's marker there is no fenced block: most prose is never parsed.
    const std::string_view text(utf8Text.data(), static_cast<std::size_t>(utf8Text.size()));
    if (text.find("```") == std::string_view::npos && text.find("~~~") == std::string_view::npos)
        return {};
    // Most documents keep their fences at the start of a line, outside lists,
    // quotes and HTML: read line by line, they need no parser.
    if (std::optional<std::vector<MarkdownFencedBlock>> plain = PlainFencedBlocks::read(utf8Text, wanted))
        return std::move(*plain);
    thread_local RecentParses recent;
    std::vector<MarkdownFencedBlock> blocks;
    if (const std::vector<MarkdownFencedBlock> *kept = recent.find(utf8Text)) {
        blocks = *kept;
    } else {
        blocks = readByParser(utf8Text);
        recent.keep(utf8Text, blocks);
    }
    if (wanted)
        std::erase_if(blocks, [&](const MarkdownFencedBlock &block) { return !wanted(block.language); });
    return blocks;
}

} // namespace MarkdownFencedBlocks
