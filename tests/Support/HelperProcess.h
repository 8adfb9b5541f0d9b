#pragma once

#include <optional>

// Small programs that a test runs in a child process made from its own test
// binary, for things that must belong to another process (a window whose
// accessibility the test reads, for example). A test file registers one with
// TANDREL_TEST_HELPER(name, function); the test starts its own binary
// (QCoreApplication::applicationFilePath()) with the environment variable
// TANDREL_TEST_HELPER=name, and main() runs that function instead of the tests.
namespace tandrel::test {

using HelperMain = int (*)(int argc, char **argv);

bool registerHelper(const char *name, HelperMain main);
// Called first thing in main(): runs the helper named by TANDREL_TEST_HELPER.
std::optional<int> runRequestedHelper(int argc, char **argv);

} // namespace tandrel::test

#define TANDREL_TEST_HELPER(name, function)                                                                  \
    static const bool tandrelHelperRegistered_##function = ::tandrel::test::registerHelper(name, &function)
