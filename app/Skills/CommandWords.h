#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// How a shell line names the program it runs when it does not write the name
// as a plain word: a lookup by name, quoted or not ("$(command -v python3)",
// `which node`, "$(type -p sh)"), a default of a parameter (${PY:-python3}),
// or a variable that was given one of those (P="$(command -v python3)"; "$P").
// The rules that ask which interpreter runs a file read the text with each
// of these replaced by the name itself, set apart by blanks.
namespace CommandWords {

// text with every lookup, default and variable above replaced by the name
// it stands for; nullopt when it holds none.
std::optional<QByteArray> withNamesResolved(QByteArrayView text);

// Whether the word (a base name) is a shell's name.
bool isShellName(QByteArrayView word);

} // namespace CommandWords
