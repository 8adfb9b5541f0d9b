#pragma once

namespace tandrel::test {

// Makes this program the child subreaper of the rest of its own run: it forks,
// the child returns and does the program's work, and this process stays behind
// to wait for it. Whatever the child leaves running, however it left (a
// cleared environment, setsid and a double fork, a daemon), is handed to this
// process once its parent is gone. After the child and the guards it started
// have ended, anything still running is named on stderr with its command line,
// ended, and the program exits non-zero; so it does when /dev/null, the null
// device as the run began, is no longer (moved, removed, replaced, chmodded),
// saying what it now is. Signals sent to this process are
// passed on, and the child dies with it. Call it first, before any thread.
void reapWhatThisProgramLeaves(const char *program);

} // namespace tandrel::test
