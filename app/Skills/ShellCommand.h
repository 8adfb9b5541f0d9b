#pragma once

#include "Skills/ChildFileMode.h"
#include "Skills/ShellCommandResult.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The one place outside command-line tools (git, gh) are started. Blocking:
// call it from background work, never from the GUI thread.
namespace ShellCommand {

inline constexpr char errorDomain[] = "TandrelShellCommand";
inline constexpr std::chrono::milliseconds defaultTimeout = std::chrono::minutes(5);
// Each stream keeps at most this much; the rest is read and dropped.
inline constexpr qsizetype streamLimitBytes = 1024 * 1024;
// What a run ended by its silence limit reports (code 124, as a time-out).
inline constexpr char stalledMessage[] = "The server stopped answering.";

struct Limits
{
    // The whole run.
    std::chrono::milliseconds timeout = defaultTimeout;
    // Ends the run when the child prints nothing new for this long; zero: no limit.
    std::chrono::milliseconds silenceLimit { 0 };
    ChildFileMode fileMode = ChildFileMode::inheritUmask;
};

// Runs arguments[0] found on the search path (through /usr/bin/env), each
// argument passed as is. The child gets no terminal input (stdin /dev/null, no
// controlling terminal, git and gh told not to prompt) and a session of its
// own, whose process group is killed whole when the time-out passes.
// Raises DomainError(errorDomain, status, message) on a non-zero status unless
// allowNonZero; the message is what the program printed on standard error, else
// on standard output. A time-out raises code 124; a launch failure a TandrelError.
// fileMode decides the child's umask, set between fork and exec.
// When the token of the job on this thread (CancelToken::current()) is
// cancelled, the process group is killed at once and WorkCancelled raised.
ShellCommandResult run(const QStringList &arguments, const std::optional<QString> &currentDirectory,
    bool allowNonZero, std::chrono::milliseconds timeout = defaultTimeout,
    ChildFileMode fileMode = ChildFileMode::inheritUmask);
ShellCommandResult run(const QStringList &arguments, const std::optional<QString> &currentDirectory,
    bool allowNonZero, const Limits &limits);

} // namespace ShellCommand
