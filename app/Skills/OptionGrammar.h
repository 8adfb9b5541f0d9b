#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// Command lines taken apart as the programs' own option parsers take them:
// which options take a value, attached (-uX, --unset=X) or as the next word,
// long options shortened to any start only one name has, short options
// clustered (-vu X, -la foo). One table per program, not spellings: a word
// the table does not know leaves the parse untold, and callers fail closed.
namespace OptionGrammar {

struct Walk
{
    // A word the program's grammar does not know, or a long option several
    // names start with: what the words mean is not known.
    bool untold = false;
    // Wrappers: where the command it runs stands (-1 for none), or the
    // command line an option hands it (env -S 'sh -s', flock -c 'sh x').
    qsizetype command = -1;
    std::optional<QByteArray> commandLine;
    // Writers: the file an output option or operand names.
    std::optional<QByteArray> output;
    // Operands, in order (a writer's input files).
    QList<QByteArray> operands;
};

// Programs that run a later word as the command (env, exec, sudo, timeout, flock, …).
bool isWrapper(QByteArrayView name);

// Whether the review knows the wrapper's options; one it does not is read as running any later word.
bool knowsWrapper(QByteArrayView name);

// Whether isWrappersOwn can tell where the command a wrapper's words run stands
// (the tabled wrappers, xargs, find's -exec).
bool readsWhereCommandStands(QByteArrayView name);

// The words after the wrapper's name (words[from] is its first argument), plain.
Walk wrapper(QByteArrayView name, const QList<QByteArray> &words, qsizetype from);

// For a line read a word at a time: whether the last of words (words[0] a
// wrapper's name) is still the wrapper's own (an option, an option's value,
// an operand before the command, text it hands a shell) rather than the
// command it runs; unset where its grammar cannot tell (yet).
std::optional<bool> isWrappersOwn(const QList<QByteArray> &words);

// Programs that write what they read to a file an option or operand names
// (sort -o, shuf -o, iconv -o, uniq IN OUT).
bool isOptionWriter(QByteArrayView name);

Walk writer(QByteArrayView name, const QList<QByteArray> &words, qsizetype from);

} // namespace OptionGrammar
