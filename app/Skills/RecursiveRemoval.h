#pragma once

#include <QByteArrayView>

// Whether a line holds an rm that removes folders with what is in them, in
// any spelling GNU rm takes: the option in any place of a cluster (-fr, -vRf),
// a cluster of its own after others (-f -r), the long option or any prefix
// of it GNU accepts (--recursive, --rec, --r). Operands after "--" are not
// options.
namespace RecursiveRemoval {

bool in(QByteArrayView line);

// Whether one word is such an option of rm's (-fr, --rec).
bool isRecursiveOption(QByteArrayView word);

} // namespace RecursiveRemoval
