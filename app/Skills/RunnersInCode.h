#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// Runners of text and loaders of files in a program's code that no call
// needle names: eval, exec and Function handed on as values (map(exec, …),
// {e: eval}, (Function)(t), globalThis.eval), and Ruby's (or Python 2's)
// statements without parentheses (load f, require f, eval s, system cmd,
// `#{cmd}`) given a name or text put together at run time. What they are
// finally called with cannot be told from the text.
namespace RunnersInCode {

struct Found
{
    // 1-based; 0 when none.
    int line = 0;
    QByteArray what;
    explicit operator bool() const { return line > 0; }
};

struct Runners
{
    // Runs text or a command line the review cannot read.
    Found runs;
    // Loads a file named at run time: unread once the package brings bytes in.
    Found loads;
    // Python's modules imported by name (import a.b, from a import b): each
    // runs a file of that name, unread where the package writes one.
    std::vector<Found> modules;
};

// shell: the file is read by a shell as a whole, where exec, eval and
// system are the shell's own words (read by its own reader) and only the
// loaders count.
Runners of(QByteArrayView bytes, bool shell);

} // namespace RunnersInCode
