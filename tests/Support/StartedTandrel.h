#pragma once

#include "Support/Capture/WaitUntil.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"

namespace tandrel::test {

// Tandrel as a person starts it, with its real capture sources: settings and
// library in temp folders, the permissions gate passed, no browser companion.
struct StartedTandrel
{
    TempSettings settings;
    TempLibrary library;
    TandrelShell shell { options() };

    // Launches; false when the main window never showed.
    bool launch()
    {
        shell.launch();
        return waitUntil([&] { return shell.mainWindow()->isVisible(); });
    }

private:
    static TandrelShell::Options options()
    {
        // The shell reads it once, when it is made.
        qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
        TandrelShell::Options options;
        options.startBrowserCompanion = false;
        return options;
    }
};

} // namespace tandrel::test
