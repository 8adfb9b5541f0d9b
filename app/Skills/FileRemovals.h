#pragma once

#include <QByteArrayView>

#include <vector>

// Commands in a shell text that remove or move away the user's files, read
// as a shell reads them: lines joined at a backslash, quotes removed, the
// program's name taken through a variable set in the text, a parameter's
// default (${x:-rm}), an echo or printf substitution, ${IFS} and IFS
// splitting, an alias (dash expands them in scripts), a for loop's words
// and the wrappers that run a command (sudo, env, xargs, find -exec, sh -c,
// eval, flock -c, …).
//
// A removal is: rm that removes folders whole (any target); rm, unlink or mv
// of home, its entries or what they hold directly (~/.ssh, ~/.ssh/id), or of
// the root; find with -delete or -exec of a remover, shred, rsync --delete
// onto, or git clean -f run in home, the root, a system folder or a
// computed place. A program whose name is computed and cannot be told,
// handed recursive-removal options and home or the root, is held as one
// (the review fails closed).
namespace FileRemovals {

// The 1-based lines (LF, CR LF and a lone CR each ending one) a removal
// starts on, ascending, each once.
std::vector<int> lines(QByteArrayView text);

} // namespace FileRemovals
