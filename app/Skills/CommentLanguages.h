#pragma once

#include "Skills/CommentLanguage.h"
#include "Skills/CommentReader.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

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
// By a fence's info string ("bash", "{.python}", "js title=x"), letter case ignored.
CommentLanguage ofFenceInfo(QByteArrayView info);

// Every language that reads the file, by its name and, when it is run as a
// program, by its "#!" line: a line is a comment only when each says so.
// Empty when any of them is unmodelled, or none is named: nothing lowers.
QList<CommentLanguage> readersOfFile(QStringView relativePath, QByteArrayView firstLine);

// A fresh reader of the language; nullptr for none.
std::unique_ptr<CommentReader> newReader(CommentLanguage language);

} // namespace CommentLanguages
