#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

// A condition a test makes for itself (a small file system to fill, a
// read-only bind mount, a file even root cannot delete) that could not be
// made. Where the suite runs as root, as CI does, it could have been: that is
// a failure, never a silent pass. As another user the system truly refuses
// it: a skip that says why.
#define TANDREL_CONDITION_NOT_MADE(why)                                                                      \
    do {                                                                                                     \
        if (::geteuid() == 0)                                                                                \
            FAIL() << "run as root, and still " << why;                                                      \
        GTEST_SKIP() << why << " (not root)";                                                                \
    } while (false)
