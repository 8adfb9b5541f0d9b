#pragma once

#include "Skills/WrittenNameValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringView>

#include <optional>
#include <vector>

// Files something else in the package may write: every name a program of
// another language (Python, JavaScript, TypeScript) holds in its string
// literals, and every name at all where it writes or runs a path it builds
// at run time; every name another file holds; every name a shell text hands
// a program that may write. A shell that runs such a file runs text the
// shell texts never saw.
class OtherLanguageWrites
{
public:
    // A Python or JavaScript program: by its name, or a first line naming the interpreter.
    static bool isProgram(QStringView relativePath, QByteArrayView firstLine);

    void read(QByteArrayView source);
    // A file of no shell and no prose (data, a patch, an archive's list, a
    // configuration): any name it holds may be one a program writes.
    void mentionAll(QByteArrayView text) { addLiteralWords(text); }
    // A Makefile: its targets are files make writes; recipes are shell text.
    void mentionTargets(QByteArrayView makefile);
    // A shell text: every word handed to a program not known to only read
    // or run files, and program text an interpreter gets from elsewhere.
    void readShellText(QByteArrayView text);
    // A file of the package no name or first line marks a Python or
    // JavaScript program: read as one where a shell text hands it to an
    // interpreter (node gen, python3 x.dat); a Perl, Ruby or PHP file is read now.
    void keepFile(QByteArrayView name, const QByteArray &bytes);
    static bool isPerlOrRuby(QByteArrayView fileName, QByteArrayView firstLine);
    bool mayWrite(QByteArrayView fileName) const;
    // A program read writes a file later shells read first or find commands in.
    bool writesStartupFile() const { return m_startupWritten; }
    // Startup files of bash, sh, zsh and ksh (the user's and the system's),
    // ~/bin, ~/.local/bin, /usr/local/bin, $BASH_ENV, $ENV, $ZDOTDIR, and
    // git's settings and hooks: one list for shell and program writes alike.
    static bool readByLaterShells(QByteArrayView path);
    bool empty() const { return !m_any && m_names.isEmpty() && m_patterns.isEmpty(); }

private:
    void addLiteralWords(QByteArrayView literal, bool patterns = false);
    // Perl, Ruby or PHP program text: its literal names, or every name where it may build one.
    void readPerlOrRuby(QByteArrayView code);
    // Where its calls write a name: joined where every part is a literal, any name otherwise.
    void readPerlOrRubyTargets(QByteArrayView code);
    // An open that starts a process ("|-", "cmd |", Ruby's "|cmd") or, in
    // Ruby, writes its first argument: whether the call was judged here.
    bool readPipeOpen(const std::vector<QByteArrayView> &arguments, QByteArrayView code,
        WrittenNameValue::Language language, bool &built);
    // A name written, judged as the literal its parts join to; with any part
    // unknown, every name may be written, a startup file among them.
    void noteWrittenName(QByteArrayView target, QByteArrayView program, WrittenNameValue::Language language, bool &built);
    // An interpreter's operands in a shell command: its program text or file, read as a program.
    void readInterpreterOperands(QByteArrayView text, const std::vector<QByteArrayView> &words, std::size_t first);
    // A name kept as its hash: a data file's every word, none copied. Two
    // names that meet on one hash count as written, never the other way.
    static size_t nameKey(QByteArrayView name) { return qHash(name, 0); }

    QSet<size_t> m_names;
    // Names built at run time ($x, globs, make's %): '*' stands for any run of bytes.
    QSet<QByteArray> m_patterns;
    bool m_any = false;
    bool m_startupWritten = false;
    QHash<QByteArray, QList<QByteArray>> m_files;
};
