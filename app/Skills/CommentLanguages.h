#pragma once

#include "Skills/CommentLanguage.h"
#include "Skills/CommentReader.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Which language reads a file, a Markdown fence or a "#!" line, and the
// reader of each language.
namespace CommentLanguages {

// By the file's name: nullopt when the name has no extension (the "#!" line
// alone decides then); none for any name but those of the modelled languages.
std::optional<CommentLanguage> ofFileName(QStringView relativePath);
// By the interpreter a "#!" first line names ("#!/usr/bin/env node" gives
// javascript, "#!/bin/zsh" none; so does one with an option or setting that
// may run other code first, "#!/usr/bin/env -S node -e ..."); nullopt without
// a "#!" line.
std::optional<CommentLanguage> ofInterpreterLine(QByteArrayView firstLine);
// By a fenced block's info string: its first word ("python", "js" in
// "js title=x"), letter case ignored; none for any other ("sh", "{.python}").
CommentLanguage ofFenceInfo(QByteArrayView info);

// Every language that reads the file, by its name and, when it is run as a
// program, by its "#!" line: a line is a comment only when each says so.
// Empty when any of them is unmodelled, or none is named, or the file is
// executable without a "#!" line (a shell runs it then): nothing lowers.
QList<CommentLanguage> languagesOfFile(QStringView relativePath, QByteArrayView firstLine, bool executable);

// A fresh reader of each language of the file, over its whole text; none
// when the program names its own source (SelfReadingSource).
std::vector<std::unique_ptr<CommentReader>> readersOfFile(
    QStringView relativePath, QByteArrayView utf8Text, bool executable);

// A fresh reader of Python or JavaScript; nullptr for any other language
// (Markdown's reader needs the whole file: readersOfFile).
std::unique_ptr<CommentReader> newReader(CommentLanguage language);

} // namespace CommentLanguages
