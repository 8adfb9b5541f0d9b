#include "Skills/MarkdownFencedBlocks.h"

#include "Skills/PlainFencedBlocks.h"

#include "Core/MarkdownDocument.h"

#include <deque>
#include <string_view>

namespace MarkdownFencedBlocks {
namespace {

// GitHub's extensions that change which lines are blocks. Its others
// (strikethrough, autolink, tagfilter) work on inline text or the rendered
// HTML, after the blocks are settled, and would only cost time here.
constexpr std::initializer_list<const char *> blockExtensions = { "table", "tasklist" };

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
    const MarkdownDocument::Root document = MarkdownDocument::parse(utf8Text, blockExtensions);
    std::vector<MarkdownFencedBlock> blocks;
    MarkdownDocument::walk(document.get(), [&](cmark_node *node, cmark_event_type event) {
        if (event != CMARK_EVENT_ENTER || cmark_node_get_type(node) != CMARK_NODE_CODE_BLOCK)
            return;
        int length = 0;
        int offset = 0;
        char character = 0;
        if (!cmark_node_get_fenced(node, &length, &offset, &character))
            return;
        // The block's lines follow the one its opening fence is on (lines counted from 1).
        MarkdownFencedBlock block;
        block.firstLine = static_cast<std::size_t>(cmark_node_get_start_line(node));
        block.language = firstWord(cmark_node_get_fence_info(node));
        block.lines = literalLines(cmark_node_get_literal(node));
        blocks.push_back(std::move(block));
    });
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
