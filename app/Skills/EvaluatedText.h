#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>

#include <vector>

class OtherLanguageWrites;

// Where a shell evaluates text as code — eval, source/., a shell's -c, its
// standard input or its file operand, alias, trap, mapfile -C, the variables
// a shell runs later (PROMPT_COMMAND, PS0–PS4, ENV, BASH_ENV), arithmetic and
// the subscripts it evaluates ($((v)), let, [[ -v ]], declare "$v",
// printf -v "$v", ${!v}) — and whether the text that reaches it was written
// as a literal in the script. Text a command prints, a file read back, an
// escape decoded (${v@E}, $'\x63'), is not; that stays true through any
// number of assignments, positional parameters, function arguments and files
// the script writes (paths compared once normalised, symlinks it makes
// followed). A program's output known to be its own shell setup
// (ssh-agent -s, pyenv init -, brew shellenv, … completion) counts as written.
namespace EvaluatedText {

// 1-based lines (LF, CR LF and a lone CR each ending one) where such text
// reaches such a place.
std::vector<int> lines(QByteArrayView text);

// The package's shell texts (scripts, Makefile recipes, npm's scripts) walked
// together: text one hands another as arguments, environment, standard input,
// a library sourced or a file written and run is followed there. Below
// critical only where every program met is known to keep such text as data;
// shipped: the last part of every file's name, a setup tool's name among them
// being the package's own program; others: files the package's programs of
// other languages may write, whose text a shell that runs them reads.
struct Script
{
    QByteArray path;
    QByteArray text;
};
struct Found
{
    std::size_t script = 0;
    int line = 0;
};
// handedAStartupFile: the paths of scripts some text of the package hands a
// file later shells read; such a script's write to a name it does not spell
// is taken to be that file.
std::vector<Found> acrossFiles(const std::vector<Script> &scripts, const QSet<QByteArray> &shipped,
    const OtherLanguageWrites *others = nullptr, const QSet<QByteArray> &handedAStartupFile = {});

} // namespace EvaluatedText
