#include "Support/Capture/WaitUntil.h"
#include "Support/LaunchedShell.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Library/CaptureSection.h"

#include <QToolButton>
#include <gtest/gtest.h>

// In the smallest main window the sidebar is at its narrowest: every capture
// button still shows its whole title ("Design & Dev" was cut to "Desi… Dev").
TEST(CaptureButtonsX11Test, EveryTitleShowsWholeInTheNarrowestSidebar)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library;
    tandrel::test::LaunchedShell app;
    ASSERT_TRUE(app.launch(720, 480));
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    auto *section = app.window->findChild<CaptureSection *>();
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return section->isVisible(); }));
    ASSERT_EQ(section->buttons().size(), 3);
    for (QToolButton *button : section->buttons()) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        EXPECT_LE(button->geometry().right(), section->width());
    }
}
