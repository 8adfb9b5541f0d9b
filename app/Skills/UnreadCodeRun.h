#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <vector>

// What a file of a package does that leaves the review unable to know what
// runs: it brings in bytes no one read (fetched from the network, or decoded,
// decompressed, unpickled or cut out of another file at run time), and it runs
// code the package does not ship as a readable file (eval/exec/Function/vm,
// an interpreter given -c/-e text or fed by a pipe or a here-document, a file
// named by a variable or written at run time, `.`/`source` of such,
// pickle.loads, chmod +x, a program whose name is a variable). A package
// where both are found, in one file or in two, runs what the review cannot
// read. Every line is read in every language the scanner knows (a shell line
// holds Python, a Python string holds a shell line), case-blind; a data file
// by its lines that read as text, a Markdown file by its code only.
namespace UnreadCodeRun {

struct Side
{
    // 1-based; 0 when the file shows none.
    int line = 0;
    QByteArray what;
    explicit operator bool() const { return line > 0; }
};

struct FileSides
{
    Side bringsIn;
    Side runs;
    // Files an interpreter runs by a literal name: a run of unread code
    // unless the package ships a file of that name.
    struct NamedRun
    {
        int line = 0;
        QByteArray name;
    };
    std::vector<NamedRun> runsNamed;
    // A shell file's variables set to a literal word so far (C=curl), by
    // name: "$C" is read as that word, and a variable set otherwise is unknown.
    QHash<QByteArray, QByteArray> shellValues;
};

enum class Reading { code, dataTextLines, markdownCode };

// shell: the file is read by a shell as a whole (a script, a Makefile, a data
// file a shell could be given), so an interpreter named with nothing after it
// reads the shell's own input; elsewhere it counts only when fed by a pipe.
FileSides sidesOf(QByteArrayView bytes, Reading reading, bool shell);

} // namespace UnreadCodeRun
