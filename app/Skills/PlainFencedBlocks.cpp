#include "Skills/PlainFencedBlocks.h"

#include "Core/ByteSearch.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string_view>

namespace PlainFencedBlocks {
namespace {

bool isFenceCharacter(char c)
{
    return c == '`' || c == '~';
}

qsizetype runLength(QByteArrayView line, qsizetype from, char c)
{
    qsizetype end = from;
    while (end < line.size() && line[end] == c)
        ++end;
    return end - from;
}

// Whether the line may open an HTML block, which runs over later lines and
// hides any fence in them. A parser takes only spaces and tabs as
// indentation; any whitespace is skipped here, to be safe.
bool mayOpenHtmlBlock(QByteArrayView line)
{
    for (const char c : line) {
        if (c == '<')
            return true;
        if (c != ' ' && c != '\t' && c != '\v' && c != '\f')
            return false;
    }
    return false;
}

// cmark-gfm keeps an opening fence's length in a byte: one of 256 or more
// is closed by 255. Such a fence is left to the parser.
constexpr qsizetype longestFence = 255;

struct OpenFence
{
    char character = '`';
    qsizetype length = 0;
    MarkdownFencedBlock block;
};

// The info string's first word, or nullopt when a parser may read the info
// string otherwise (an escape or an entity it resolves, whitespace other than
// spaces and tabs that it trims) or not take the line for a fence at all (a
// backtick after backticks: an inline code span).
std::optional<QByteArray> infoWord(QByteArrayView info, char fence)
{
    for (const char c : info) {
        if (c == '&' || c == '\\' || (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            || (fence == '`' && c == '`'))
            return std::nullopt;
    }
    qsizetype start = 0;
    while (start < info.size() && (info[start] == ' ' || info[start] == '\t'))
        ++start;
    qsizetype end = start;
    while (end < info.size() && info[end] != ' ' && info[end] != '\t')
        ++end;
    return info.sliced(start, end - start).toByteArray();
}

// Up to three spaces (a tab reaches the fourth column), a run of the fence's
// character at least as long as the opening one, then only spaces and tabs.
bool closes(QByteArrayView line, const OpenFence &fence)
{
    qsizetype at = 0;
    while (at < line.size() && at < 3 && line[at] == ' ')
        ++at;
    const qsizetype run = runLength(line, at, fence.character);
    if (run < fence.length)
        return false;
    for (qsizetype k = at + run; k < line.size(); ++k) {
        if (line[k] != ' ' && line[k] != '\t')
            return false;
    }
    return true;
}

// A scan asks for a document's blocks twice (its comments, then the
// package's self-reading): the last few readings on this thread are kept,
// each under a copy of the whole text.
class RecentReadings
{
public:
    using Blocks = std::optional<std::vector<MarkdownFencedBlock>>;

    const Blocks *find(QByteArrayView text, LanguageFilter wanted) const
    {
        for (const Reading &reading : m_readings) {
            if (reading.wanted == wanted && reading.text == text)
                return &reading.blocks;
        }
        return nullptr;
    }

    void keep(QByteArrayView text, LanguageFilter wanted, const Blocks &blocks)
    {
        if (text.size() > keptBytesLimit)
            return;
        while (!m_readings.empty()
            && (m_readings.size() >= keptCount || m_keptBytes + text.size() > keptBytesLimit)) {
            m_keptBytes -= m_readings.front().text.size();
            m_readings.pop_front();
        }
        m_readings.push_back({ text.toByteArray(), wanted, blocks });
        m_keptBytes += text.size();
    }

private:
    struct Reading
    {
        QByteArray text;
        LanguageFilter wanted = nullptr;
        Blocks blocks;
    };
    static constexpr std::size_t keptCount = 8;
    static constexpr qsizetype keptBytesLimit = 4 * 1024 * 1024;
    std::deque<Reading> m_readings;
    qsizetype m_keptBytes = 0;
};

std::optional<std::vector<MarkdownFencedBlock>> readLines(QByteArrayView utf8Text, LanguageFilter wanted)
{
    const char *const text = utf8Text.data();
    const qsizetype size = utf8Text.size();
    // A parser turns a zero byte into U+FFFD and skips a leading mark.
    if (ByteSearch::holds(utf8Text, '\0') || utf8Text.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    const auto next = [&](char c, qsizetype from) {
        const qsizetype found = ByteSearch::indexOf(utf8Text, c, from);
        return found >= 0 ? found : size;
    };
    std::vector<MarkdownFencedBlock> blocks;
    std::optional<OpenFence> open;
    bool keeping = false;
    std::size_t index = 0;
    qsizetype start = 0;
    qsizetype nextLF = next('\n', 0);
    qsizetype nextCR = next('\r', 0);
    // Where the next fence marker of each kind starts: one search per marker, none per line.
    const std::string_view whole(text, static_cast<std::size_t>(size));
    const auto nextMarker = [&](const char *marker, qsizetype from) -> qsizetype {
        const std::size_t found = whole.find(marker, static_cast<std::size_t>(from));
        return found == std::string_view::npos ? size : static_cast<qsizetype>(found);
    };
    qsizetype nextTicks = nextMarker("```", 0);
    qsizetype nextTildes = nextMarker("~~~", 0);
    // Lines end at LF, CR LF and a lone CR; nothing after the last line end is no line.
    while (start < size) {
        if (nextLF < start)
            nextLF = next('\n', start);
        if (nextCR < start)
            nextCR = next('\r', start);
        const qsizetype end = std::min(nextLF, nextCR);
        const qsizetype lineStart = start;
        const QByteArrayView line(text + start, end - start);
        start = end + (end == nextCR && end + 1 == nextLF ? 2 : 1);
        const std::size_t lineIndex = index++;
        if (open) {
            if (closes(line, *open)) {
                if (keeping)
                    blocks.push_back(std::move(open->block));
                open.reset();
            } else if (keeping) {
                open->block.lines.append(line.toByteArray());
            }
            continue;
        }
        if (!line.isEmpty() && isFenceCharacter(line[0])) {
            const qsizetype run = runLength(line, 0, line[0]);
            if (run > longestFence)
                return std::nullopt;
            if (run >= 3) {
                const std::optional<QByteArray> language = infoWord(line.sliced(run), line[0]);
                if (!language)
                    return std::nullopt;
                open = OpenFence { line[0], run, {} };
                open->block.firstLine = lineIndex + 1;
                open->block.language = *language;
                keeping = !wanted || wanted(*language);
                continue;
            }
        }
        // A fence elsewhere on the line may open inside a list or a quote,
        // or be no fence at all.
        if (nextTicks < lineStart)
            nextTicks = nextMarker("```", lineStart);
        if (nextTildes < lineStart)
            nextTildes = nextMarker("~~~", lineStart);
        if (nextTicks < end || nextTildes < end || mayOpenHtmlBlock(line))
            return std::nullopt;
    }
    // A fence never closed runs to the end of the document.
    if (open && keeping)
        blocks.push_back(std::move(open->block));
    return blocks;
}

// The same for a text whose lines all end at LF, led by what can matter
// rather than by every line: outside a fence only a fence marker or a "<"
// first on its line does, and a block that is not wanted is passed over to
// the next marker that closes it. Lines are counted by their LFs in between.
std::optional<std::vector<MarkdownFencedBlock>> readByMarkers(QByteArrayView utf8Text, LanguageFilter wanted)
{
    const char *const text = utf8Text.data();
    const qsizetype size = utf8Text.size();
    const std::string_view whole(text, static_cast<std::size_t>(size));
    const auto find = [&](std::string_view what, qsizetype from) -> qsizetype {
        const std::size_t at = whole.find(what, static_cast<std::size_t>(from));
        return at == std::string_view::npos ? size : static_cast<qsizetype>(at);
    };
    const auto lineStart = [&](qsizetype at) {
        while (at > 0 && text[at - 1] != '\n')
            --at;
        return at;
    };
    const auto lineEnd = [&](qsizetype at) { return find("\n", at); };
    // Whether only whitespace comes before the byte on its line, as
    // mayOpenHtmlBlock reads it.
    const auto onlyBlanksBefore = [&](qsizetype at) {
        while (at > 0
            && (text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '\v' || text[at - 1] == '\f'))
            --at;
        return at == 0 || text[at - 1] == '\n';
    };
    // Lines counted up to pos; pos is always a line's start.
    qsizetype pos = 0;
    std::size_t index = 0;
    const auto advanceTo = [&](qsizetype to) {
        index += static_cast<std::size_t>(std::count(text + pos, text + to, '\n'));
        pos = to;
    };
    std::vector<MarkdownFencedBlock> blocks;
    qsizetype nextLess = find("<", 0);
    // Each marker's next place, searched again only once passed.
    qsizetype nextTicks = find("```", 0);
    qsizetype nextTildes = find("~~~", 0);
    while (pos < size) {
        if (nextTicks < pos)
            nextTicks = find("```", pos);
        if (nextTildes < pos)
            nextTildes = find("~~~", pos);
        const qsizetype marker = std::min(nextTicks, nextTildes);
        // A "<" before the marker, first on its line, may open an HTML block.
        // Only the blanks before it are looked at: a long line of "<" costs
        // no more than its length.
        for (; nextLess < marker; nextLess = find("<", nextLess + 1)) {
            if (nextLess >= pos && onlyBlanksBefore(nextLess))
                return std::nullopt;
        }
        if (marker >= size)
            break;
        const qsizetype openerStart = lineStart(marker);
        if (openerStart != marker)
            return std::nullopt;
        const qsizetype openerEnd = lineEnd(marker);
        const QByteArrayView opener(text + marker, openerEnd - marker);
        const qsizetype run = runLength(opener, 0, opener[0]);
        if (run > longestFence)
            return std::nullopt;
        const std::optional<QByteArray> language = infoWord(opener.sliced(run), opener[0]);
        if (!language)
            return std::nullopt;
        advanceTo(openerStart);
        OpenFence open { opener[0], run, {} };
        open.block.firstLine = index + 1;
        open.block.language = *language;
        const bool keeping = !wanted || wanted(*language);
        const char fence[] = { open.character, open.character, open.character, 0 };
        // The block's lines, up to the line that closes it or the end.
        qsizetype at = openerEnd + 1;
        qsizetype closedAt = size;
        if (keeping) {
            while (at < size) {
                const qsizetype end = lineEnd(at);
                const QByteArrayView line(text + at, end - at);
                if (closes(line, open)) {
                    closedAt = at;
                    break;
                }
                open.block.lines.append(line.toByteArray());
                at = end + 1;
            }
        } else {
            // Each line holding a marker is looked at once, from its start to its end.
            for (qsizetype candidate = find(fence, at); candidate < size;) {
                const qsizetype start = lineStart(candidate);
                const qsizetype end = lineEnd(candidate);
                if (start >= at && closes(QByteArrayView(text + start, end - start), open)) {
                    closedAt = start;
                    break;
                }
                candidate = end < size ? find(fence, end + 1) : size;
            }
        }
        if (keeping)
            blocks.push_back(std::move(open.block));
        if (closedAt >= size)
            break;
        // Past the closing line.
        advanceTo(closedAt);
        const qsizetype after = lineEnd(closedAt);
        advanceTo(after < size ? after + 1 : size);
    }
    return blocks;
}

} // namespace

std::optional<std::vector<MarkdownFencedBlock>> read(QByteArrayView utf8Text, LanguageFilter wanted)
{
    // cmark-gfm reads a byte that is not UTF-8 as U+FFFD, in a block's
    // lines and in an info string, where it may keep a line from being a
    // fence: such a document is left to the parser.
    if (!utf8Text.isValidUtf8())
        return std::nullopt;
    thread_local RecentReadings recent;
    if (const RecentReadings::Blocks *kept = recent.find(utf8Text, wanted))
        return *kept;
    const bool lfOnly = !ByteSearch::holds(utf8Text, '\r');
    const bool clean = !ByteSearch::holds(utf8Text, '\0')
        && !utf8Text.startsWith("\xEF\xBB\xBF");
    std::optional<std::vector<MarkdownFencedBlock>> blocks
        = lfOnly && clean ? readByMarkers(utf8Text, wanted) : readLines(utf8Text, wanted);
    recent.keep(utf8Text, wanted, blocks);
    return blocks;
}

} // namespace PlainFencedBlocks
