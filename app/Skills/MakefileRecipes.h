#pragma once

#include <QByteArray>
#include <QByteArrayView>

// A Makefile as the shell text make hands a shell, line for line: each
// recipe line (its @, - and + dropped; one holding make's references read as
// eval's words, since make puts the values in before the shell parses the
// line), each variable's assignment as a shell's (NAME != cmd as
// NAME=$(cmd)), $(shell …) as a command substitution, $(NAME) as the
// variable, $$ as $; other lines left empty.
namespace MakefileRecipes {

QByteArray asShellText(QByteArrayView makefile);

// Whether a file of that name is one make reads (Makefile, GNUmakefile, *.mk).
bool isMakefileName(QByteArrayView name);

} // namespace MakefileRecipes
