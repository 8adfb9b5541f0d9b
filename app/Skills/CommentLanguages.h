#pragma once

#include "Skills/CommentLanguage.h"
#include "Skills/CommentReader.h"
#include "Skills/MarkdownFencedBlock.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class FirstReadFence;

// Which language reads a file, a Markdown fence or a "#!" line, and the
// reader of each language.
namespace CommentLanguages {

// By the file's name: nullopt when the name has no extension (the "#!" line
// alone decides then); none for any name but those of the modelled languages.
std::optional<CommentLanguage> ofFileName(QStringView relativePath);
// The longest "#!" line, from its "#" to the LF that ends it, that every
// kernel reads whole: older ones read 128 bytes and end the line at the last
// of them, newer ones 256.
inline constexpr qsizetype longestInterpreterLine = 127;

// By the interpreter a "#!" first line names, only in its plain forms: the
// line printable ASCII up to its LF and at most longestInterpreterLine bytes;
// the program an absolute path in the system's program folders (/usr/bin,
// /usr/local/bin, /bin, /opt) with no ".", ".." or empty component, naming
// Python or node directly or through env with no option of its own; and
// only harmless interpreter options ("#!/usr/bin/env node" gives javascript,
// "#!/bin/zsh" none). Any other line gives none: a relative program may be
// the package's own, a CR or tab is part of a word to the kernel, an option
// or setting may run other code first, and a line that names no program or
// is longer than the kernel reads has the file run by a shell (execve fails
// with ENOEXEC). nullopt without a "#!" line.
std::optional<CommentLanguage> ofInterpreterLine(QByteArrayView firstLine);
// By a fenced block's info string: its first word ("python", "js" in
// "js title=x"), letter case ignored; none for any other ("sh", "{.python}").
CommentLanguage ofFenceInfo(QByteArrayView info);
// Whether the info string names Python or JavaScript (ofFenceInfo is not none):
// the blocks the scanner reads.
bool namesReadLanguage(QByteArrayView info);
// By its info string and, when its first line is a "#!" line, by that line as
// well: both must name the same language, or the block is none.
CommentLanguage ofFencedBlock(const MarkdownFencedBlock &block);
// Whether the Markdown text may hold a fence whose info string names Python
// or JavaScript: a line holding ``` or ~~~ followed by such a name (or by an
// entity or escape, which may spell one). False means no line of the text
// can be read as a comment.
bool mayHoldReadFence(QByteArrayView utf8Text);
// The offset of the first byte of the first such line's fence; nullopt for none.
std::optional<qsizetype> firstReadFence(QByteArrayView utf8Text);

// The languages a file's text may be run in, for whether the package's
// programs read their own text: Python and JavaScript by its name (TypeScript
// and JSX among JavaScript's), both for a name with no extension or one that
// names no other known language, and by the program its "#!" line names,
// with whatever options; markdown for a Markdown file.
CommentLanguageSet programLanguagesOf(QStringView relativePath, QByteArrayView firstLine);

// Whether the file is a program of Python or of JavaScript by its name
// (TypeScript and JSX among JavaScript's) or by the program its "#!" line
// names in any form: what makes a package hold programs of both languages,
// where either could load any file as its own.
CommentLanguageSet loaderLanguagesOf(QStringView relativePath, QByteArrayView firstLine);

// Every language that reads the file, by its name and, when it is run as a
// program, by its "#!" line: a line is a comment only when each says so.
// Empty when any of them is unmodelled, or none is named, or the file is
// executable without a "#!" line (a shell runs it then): nothing lowers.
QList<CommentLanguage> languagesOfFile(QStringView relativePath, QByteArrayView firstLine, bool executable);

// A fresh reader of each language of the file, over its whole text; none
// when any of them is in unread (a program of the package reads its own text
// in it; a Markdown file's blocks of such a language are live).
// firstReadFence: over the same text.
std::vector<std::unique_ptr<CommentReader>> readersOfFile(QStringView relativePath, QByteArrayView utf8Text,
    bool executable, CommentLanguageSet unread, FirstReadFence &firstReadFence);
// The same for the file alone as its package: unread are the languages in
// which it names its own source (SelfReadingSource).
std::vector<std::unique_ptr<CommentReader>> readersOfFile(
    QStringView relativePath, QByteArrayView utf8Text, bool executable);

// A fresh reader of Python or JavaScript; nullptr for any other language
// (Markdown's reader needs the whole file: readersOfFile).
std::unique_ptr<CommentReader> newReader(CommentLanguage language);

} // namespace CommentLanguages
