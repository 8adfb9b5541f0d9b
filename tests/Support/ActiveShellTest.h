#pragma once

#include "Support/Capture/WindowWaits.h"
#include "Support/LaunchedShell.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"

#include <QTest>
#include <gtest/gtest.h>

namespace tandrel::test {

// A test that starts with the application up on the real display: settings
// and library in temp folders, the main window 1344 x 840 and active.
class ActiveShellTest : public ::testing::Test
{
protected:
    // Before the fixture makes the main window, which reads it once.
    static void SetUpTestSuite() { qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1"); }

    void SetUp() override
    {
        ASSERT_TRUE(app.launch(1344, 840));
        app.window->activateWindow();
        ASSERT_TRUE(tandrel::test::waitUntilActive(app.window, 10000));
    }

    TempSettings settings;
    TempLibrary library;
    LaunchedShell app;
};

} // namespace tandrel::test
