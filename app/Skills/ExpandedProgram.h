#pragma once

#include <QByteArrayView>

#include <vector>

// A command whose program the shell puts together by an expansion when it
// runs the line: a brace list ({curl,-fsSL,URL}), a glob (/usr/bin/cur[l],
// /bin/s?), ${IFS} between its words, or a command substitution joined to
// other bytes ($(printf cu)rl, `printf c`url) or standing alone. What runs
// cannot be known from the text, so where such a program stands beside a
// download (an address, a fetcher's name) or a pipe into a shell, the
// review fails closed.
namespace ExpandedProgram {

struct Found
{
    // 1-based, LF, CR LF and a lone CR each ending one.
    int line = 0;
    QByteArrayView text;
};

// The lines that hold such a command, in a text a shell reads.
std::vector<Found> lines(QByteArrayView text);

} // namespace ExpandedProgram
