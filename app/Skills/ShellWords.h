#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

// How a shell reads the words of a text before it runs them: a backslash
// before a line's end joins the two lines ("cu\⏎rl" is curl), and quote
// removal makes one word of its pieces ("cu"rl, c''url, \curl, $'\x63url',
// $'\143url' are all curl). Every rule that reads shell text (a download
// run, a reverse shell, a run of a file written elsewhere, a run across
// languages, a credential assigned) reads this reading beside the bytes as
// written: a needle split by quoting is whole here.
//
// Words keep their bounds: a word whose pieces hold a blank is quoted
// again, its text read the same way in turn (sh -c "c''url x | s''h").
// Expansions ($x, ${x}, $(…), `…`) are kept as written. Quotes are matched
// within a line only, so no text earlier in the file can turn the reading of
// a later line; a quote left open there is read as a plain byte.
namespace ShellWords {

struct Reading
{
    // The lines read, each ended by '\n'.
    QByteArray text;
    // For each line of text, the offset in the bytes read of the first
    // physical line it was joined from.
    std::vector<qsizetype> from;
    // And one past the end of the last (its line's end included).
    std::vector<qsizetype> to;
};

// The lines a shell reads otherwise than written: joined by a backslash
// inside a word, a
// word put together from quoted or escaped pieces that split a name, an
// ANSI-C quote decoded; nullopt when there is none. With whole set, every
// line, and only where a reader that already drops quotes and joins lines
// at a blank would read one otherwise (a line joined inside a word, an
// ANSI-C quote decoded).
std::optional<Reading> read(QByteArrayView text, bool whole);

// One word as read here: its pieces joined where they hold no blank, ANSI-C
// quotes decoded, expansions kept.
QByteArray unquoted(QByteArrayView word);

// The 1-based line numbers of the offsets (ascending), counted as the
// scanner counts lines: LF, CR LF and a lone CR each end one.
std::vector<int> scannerLines(QByteArrayView text, const std::vector<qsizetype> &offsets);

} // namespace ShellWords
