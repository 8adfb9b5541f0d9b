#pragma once

// What a child process may give the files it creates.
enum class ChildFileMode {
    // The user's umask, as any program started from a shell.
    inheritUmask,
    // Owner only (umask 077): for children writing inside the private library.
    ownerOnly,
};
