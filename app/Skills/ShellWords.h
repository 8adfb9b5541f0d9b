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
// Text a shell evaluates again (eval's words joined by blanks, a shell's -c
// text after any options, a here-string a shell reads) stands in the line
// read as that text read as a line, quoted as one word, in place of its own
// reading (eval 'curl'' x | sh' reads eval 'curl x | sh'); a judged
// program's name or option quoted or escaped reads unquoted ('rm' \-\r\f).
// Expansions ($x, ${x}, $(…), `…`) are kept as written. read() matches
// quotes within a line, a quote left open there read as a plain byte;
// readAcrossLines() reads the file as a shell reads it whole. Both readings
// are asked: neither alone is trusted.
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
    // readAcrossLines: whether each line was read from a quoted piece's
    // text read again (mapped to its outer line's span); empty for read().
    std::vector<bool> inner;
    // The offsets of lines (as from) whose quoting the reading stopped short
    // of: a piece nested deeper than it follows, a search past its budget.
    // A shell decodes what is left there, so such a line is held unread.
    std::vector<qsizetype> stopped;
};

// The lines a shell reads otherwise than written: joined by a backslash
// inside a word, a
// word put together from quoted or escaped pieces that split a name, an
// ANSI-C quote decoded; nullopt when there is none. With whole set, every
// line, and only where a reader that already drops quotes and joins lines
// at a blank would read one otherwise (a line joined inside a word, an
// ANSI-C quote decoded).
std::optional<Reading> read(QByteArrayView text, bool whole);

// The text read as a shell reads a whole file: a quote, an ANSI-C quote, a
// substitution or a parameter expansion left open at a line's end carries
// on into the next lines, a comment ends at its line's end and a
// here-document's body is no command there. A quoted piece that spans lines
// stands as '.' in its line ("msg="a⏎b" c""url x" reads msg=. curl x), and
// its text is read again in turn, as a whole file, its lines judged at the
// line it was written in; a here-document's body is read again as a file of
// its own too (sh <<E runs it), as the shell hands it on (unescaped where
// its delimiter is unquoted). Where shells could read the same bytes
// otherwise, each way is a reading of its own: once as bash reads it, again
// with no here-document opened where one was (((x=1<<E)) is none to bash, a
// delimiter bash and dash end differently), and again with dash's quoting
// where it differs ($'…', a ' inside "${…}"). Empty where no piece spans a
// line, or (whole unset) where no line read across lines reads otherwise.
// With whole set, every line (a here-document's body as read), for readers
// that keep state from line to line.
std::vector<Reading> readAcrossLines(QByteArrayView text, bool whole);

// Where the substitution or expansion opened at `at` ($(…), `…`, ${…},
// $((…))) ends in the whole text, lines' ends included, as bash's grammar
// ends it (quotes, comments, here-documents, case patterns, arithmetic):
// the index of its last byte; -1 where the text ends first.
qsizetype substitutionEnd(QByteArrayView text, qsizetype at);

// Whether read() could find the line read otherwise than written (a word
// glued from pieces, a quote decoded): false only where it cannot, so a
// line it is false for need not be read word by word.
bool mayReadOtherwise(QByteArrayView line);

// One word as read here: its pieces joined where they hold no blank, ANSI-C
// quotes decoded, expansions kept.
QByteArray unquoted(QByteArrayView word);

// The 1-based line numbers of the offsets (ascending), counted as the
// scanner counts lines: LF, CR LF and a lone CR each end one.
std::vector<int> scannerLines(QByteArrayView text, const std::vector<qsizetype> &offsets);

// Whether text spells bytes by escapes printf, echo -e or $'…' turn into
// others (\143, \x63, \u0063, %b): an address may be among what they build.
bool spellsByEscapes(QByteArrayView text);

} // namespace ShellWords
