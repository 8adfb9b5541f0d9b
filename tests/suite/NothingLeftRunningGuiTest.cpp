#include "Support/LeftRunning.h"

#include <gtest/gtest.h>

// Run only by NothingLeftRunningTest, which kills this program while it runs.
TEST(NothingLeftRunningGuiTest, DISABLED_LeavesADaemonRunning)
{
    // clock: ends when the killing test kills this program
    tandrel::test::leaveADaemonRunningAndWait();
}
