#pragma once

namespace tandrel::test {

// The body of the test each test program runs when another test kills it:
// starts a process that leaves its parent and its session, as Chromium's crash
// handler does (a double fork and setsid), prints "LEFT <pid>" once that
// process is up, then waits until its input closes. The process left behind
// waits on the FIFO named by TANDREL_TEST_LEFT_FIFO, which the killing test
// holds open, so it ends once that test closes it even when nothing else ended it.
// clock: waits for its input to close or the program to be killed, no time
void leaveADaemonRunningAndWait();

} // namespace tandrel::test
