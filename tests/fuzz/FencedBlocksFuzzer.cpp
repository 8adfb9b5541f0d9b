// libFuzzer target: any bytes as a Markdown document. Whenever the
// line-by-line reader of fenced blocks answers, its blocks must be the ones
// cmark-gfm (with GitHub's extensions, as the scanner parses) finds, to the
// line: the same opening lines, info words and lines of text, all blocks and
// those a language filter keeps alike. The reader may decline anything.
#include "Skills/MarkdownFencedBlocks.h"
#include "Skills/PlainFencedBlocks.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

bool sameBlocks(const std::vector<MarkdownFencedBlock> &plain, const std::vector<MarkdownFencedBlock> &parsed)
{
    if (plain.size() != parsed.size())
        return false;
    for (std::size_t k = 0; k < plain.size(); ++k) {
        if (plain[k].firstLine != parsed[k].firstLine || plain[k].language != parsed[k].language
            || plain[k].lines != parsed[k].lines)
            return false;
    }
    return true;
}

// Keeps blocks whose info word starts with "p" (python, py) or is "js".
bool pythonOrJs(QByteArrayView language)
{
    return language.startsWith("p") || language == "js";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<std::vector<MarkdownFencedBlock>> plain = PlainFencedBlocks::read(text);
    if (!plain)
        return 0;
    const std::vector<MarkdownFencedBlock> parsed = MarkdownFencedBlocks::readByParser(text);
    if (!sameBlocks(*plain, parsed))
        __builtin_trap(); // the shortcut read the document otherwise than cmark-gfm
    std::vector<MarkdownFencedBlock> kept = parsed;
    std::erase_if(kept, [](const MarkdownFencedBlock &block) { return !pythonOrJs(block.language); });
    const std::optional<std::vector<MarkdownFencedBlock>> filtered = PlainFencedBlocks::read(text, pythonOrJs);
    if (!filtered || !sameBlocks(*filtered, kept))
        __builtin_trap(); // filtering changed the reading
    return 0;
}
