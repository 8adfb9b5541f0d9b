#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tandrel::test {

// What a walk over every showing element of a process that has a text
// interface found, asking it through the accessibility bus as a screen
// reader does: every boundary kind (character, word start and end, sentence
// start and end, line start and end) before, at and after a spread of
// offsets (0, 1, the middle, the last character, the end, past the end,
// each line's start) and the attribute run at each. Each answer must be the
// text between its own start and end, hold the offset where it should,
// never split a character (a letter with its marks, a flag, an emoji with
// its skin tone), a line must be a whole line (in an editor of several
// lines, one line on screen: its first and last characters at one height,
// those either side at others) and an attribute run must hold its offset.
// Places are asked too: each character's extents, before the start, at the
// end and past it, ranges up to the end and past it; the character at the
// centre of a shown character's place must be that character.
// Offsets count characters (code points), as AT-SPI has them.
struct TextWalk
{
    // "<path>: <what was wrong>", one line each.
    QStringList faults;
    // "<role>:<name> (<characters>)" of each text element asked.
    QStringList asked;
    // Each element's ("<role>:<name>", the first of that name) line at the
    // caret as Orca reads it run by run (line feeds written "\n").
    QMap<QString, QString> linesRead;
};

// The walk over process `pid`, run from a child process while this process's
// event loop answers; nothing when the process is not on the bus or the walk
// did not end in time. This process is the application: when an answer
// never comes back (its event loop stuck inside one), the test program is
// ended, naming the question.
std::optional<TextWalk> walkAccessibleTexts(qint64 pid, int timeoutMs = 60000);

} // namespace tandrel::test
