#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// env -S / --split-string splits its string by its own grammar, not the
// shell's: blanks and \_ separate words, '…' keeps all but \\ and \', "…"
// and bare text take the escapes \t \n \v \f \r \" \' \\ \$ \# \_, ${NAME} is
// the only expansion, # opening a word and \c end the string.
namespace EnvSplitString {

// The words env makes of the string, written as a shell line's words that
// give the same arguments (literal text single-quoted where a shell would
// read it otherwise, ${NAME} kept as an expansion); nullopt where env
// refuses the string and runs nothing.
std::optional<QByteArray> asShellWords(QByteArrayView string);

} // namespace EnvSplitString
