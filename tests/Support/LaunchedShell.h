#pragma once

#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"

namespace tandrel::test {

// The application as the screen tests on a real display start it: the shell
// with its library browser, fake capture sources and no browser companion.
struct LaunchedShell
{
    CaptureFakes fakes;
    TandrelShell shell { options(fakes) };
    LibraryBrowser *browser = LibraryBrowser::install(shell);
    MainWindow *window = nullptr;

    // Launches and sizes the main window; false when it never showed.
    bool launch(int width, int height)
    {
        shell.launch();
        window = shell.mainWindow();
        if (!waitUntil([&] { return window->isVisible(); }, 30000))
            return false;
        window->resize(width, height);
        return true;
    }

private:
    static TandrelShell::Options options(CaptureFakes &fakes)
    {
        TandrelShell::Options options;
        options.startBrowserCompanion = false;
        options.makeCaptureSources = [&fakes] { return fakes.sources(); };
        return options;
    }
};

} // namespace tandrel::test
