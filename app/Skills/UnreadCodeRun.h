#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>

#include <optional>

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
    // 1-based, counted as the scanner counts lines (LF, CR LF and a lone CR
    // each end one); 0 when the file shows none.
    int line = 0;
    QByteArray what;
    // That line as written, for the finding's snippet.
    QByteArray lineText;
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
        // As written (lower case): "../scripts/run.sh".
        QByteArray path;
        // The line as written, for the finding's snippet.
        QByteArray lineText;
        // A module run by name (python -m, perl -M) or any file a search
        // finds ("*", find -exec): unread only where the package writes it.
        bool onlyIfWritten = false;
    };
    std::vector<NamedRun> runsNamed;
    // Files the bytes brought in are written to at run time (curl -o, a
    // redirection, tee, wget's own name), by their last part; any file at
    // all where the place cannot be told. A file the package ships, run
    // under a name written here, runs what the review did not read.
    QSet<QByteArray> writes;
    bool writesAnything = false;
    // Names given as literals on code's lines that write a file (copy(u,
    // "x"), File.write("x", …), getstore(u, "x"), open(F, ">x")): written
    // with bytes brought in wherever the same file brings any in.
    QSet<QByteArray> namedByWrites;
    // The file's later output sent to a file it does not name (exec >"$log"):
    // where it brings bytes in, they may land anywhere.
    bool outputUntold = false;
    // Bytes brought in by a call in code (urlopen, fetch, b64decode): they
    // may be written anywhere.
    bool bringsInByCall = false;
    // Code's own writes of bytes to a file (open(…, 'wb'), writeFileSync,
    // urlretrieve to a path), and the first of its loaders that takes code
    // from a place or name it does not write out (import_module(name),
    // require(path), sys.path pointed elsewhere): in a file that also brings
    // bytes in, that loader runs what the review did not read.
    bool writesByCall = false;
    // One of those writes goes to a place whose name the review cannot tell.
    bool writesUntold = false;
    Side loadsUntold;
    // A loader of a file beside its own (path.join(__dirname, 'x.js')): the
    // package's own file, unless this file writes bytes by a call too.
    Side loadsBeside;
    // Unpacks or fetches files whose names the review cannot know (tar -x,
    // unzip, patch, git clone): any file, once the package brings bytes in.
    bool unpacks = false;
    // An interpreter runs a file of another language (node tool.py), or one
    // it cannot tell (a program or a file named at run time, text fed to it),
    // or a setting makes one load such a file (NODE_OPTIONS=--require
    // ./tool.py): which language reads a file is not told by its name. Read
    // through the same resolution as the programs themselves (variables,
    // lookups by name, loops, launchers such as xargs).
    bool acrossLanguages = false;
    // Writes that may land on the package's own files (patch, tar -x, unzip,
    // a copy or download to a name put together at run time): a file it
    // ships may hold what was brought in by the time it runs.
    bool overwrites = false;
    // Folders an unpack was told to write into (unzip -d data/): a file run
    // from one of them may hold what was unpacked ("data/", lower case).
    QList<QByteArray> unpackedInto;
    // Copies made at run time (cp, mv, ln, install, dd): the target is
    // written wherever a source is, or wherever any source could be when
    // the sources cannot be told.
    struct Copy
    {
        QList<QByteArray> sources;
        QByteArray target;
        bool anySource = false;
    };
    std::vector<Copy> copies;
    // A shell file's variables and every value each was set to so far
    // (C=curl, then C=wget; F="$DIR/x.py"): "$C" is read as each of them in
    // turn. One ever set by a substitution is unknown from then on; one set
    // by a substitution that brings in bytes is unread, and so is any
    // unquoted here-document that expands it.
    QHash<QByteArray, QList<QByteArray>> shellValues;
    QSet<QByteArray> unknownValues;
    QSet<QByteArray> unreadValues;
    // A file was sourced (. ./conf.sh): any variable may have been set by it.
    bool sourcedFile = false;
    // Whether the file expands any variable ("$", "`"): only then do its
    // assignments and loops count.
    bool variables = false;
    // Names the line being read sets from a substitution, and whether it brought bytes in.
    QList<QByteArray> substituted;
    bool lineBringsIn = false;
    // A here-document fed to an interpreter, its body still being read: the
    // body is the file's own text, and only what an unquoted one expands from
    // a substitution or an unread variable is code the review cannot read.
    struct Document
    {
        QByteArray end;
        int line = 0;
        QByteArray program;
        // Unquoted end word: the shell expands the body before the interpreter reads it.
        bool expands = true;
        // Where a program that is no interpreter writes the body (cat > x.sh <<EOF).
        QByteArray writesTo;
    };
    std::optional<Document> document;
    // Aliases the file defines (alias r=bash): a command named by one is
    // read as the alias's words; once any is defined every line is read.
    QHash<QByteArray, QByteArray> aliases;
    // Arrays set only to literal words (SUDO=(sudo), cmd=(bash x.sh)):
    // "${cmd[@]}" as a command is read as those words.
    QHash<QByteArray, QByteArray> arrays;
    // What `read` takes on the line being read, where a literal
    // here-document feeds its loop (while read -r s; … done <<'L').
    std::optional<QList<QByteArray>> readValues;
    // Lines of a data file that read as text: a program's name there is
    // taken as written, not put together at run time.
    bool dataLines = false;
    // A script whose "#!" line names a shell.
    bool shellScript = false;
    // A string's text being read as a shell's line: strings in it are not read again.
    bool inString = false;
    // A makefile's variables it assigns itself (as written): make's own
    // meaning of one ($(RM), $(CC)) no longer holds.
    QSet<QByteArray> makeAssigned;
    // Lines of loader calls whose path is a file beside this one by a literal
    // name, written out or through a variable set so (SCRIPT =
    // Path(__file__).parent / "x.py"; spec_from_file_location("x", SCRIPT)).
    // Worked out from the file's text (text) when a loader first asks.
    std::optional<QSet<int>> loadsBesideAt;
    // Whether the file points curl's or wget's settings at a place of its
    // choosing (HOME=., XDG_CONFIG_HOME=., CURL_HOME, WGETRC): asked once,
    // at the first download.
    std::optional<bool> settingsElsewhere;
    // A download by curl or wget with its settings pointed so: where the
    // package ships a settings file (.curlrc, .wgetrc), its "output" may
    // name any file.
    bool settingsFromPackage = false;
    QByteArrayView text;
};

enum class Reading { code, dataTextLines, markdownCode };

// A shell ends a line at LF only; Python and JavaScript at a lone CR too:
// a file holding one is read both ways.
// shell: the file is read by a shell as a whole (a script, a Makefile, a data
// file a shell could be given), so an interpreter named with nothing after it
// reads the shell's own input; elsewhere it counts only when fed by a pipe.
FileSides sidesOf(QByteArrayView bytes, Reading reading, bool shell);

} // namespace UnreadCodeRun
