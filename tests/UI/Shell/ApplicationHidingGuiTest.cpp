#include "Support/Capture/WindowWaits.h"
#include "UI/Shell/ApplicationHiding.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

TEST(ApplicationHidingGuiTest, AWindowComesBackWhereItWasAfterARecording)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tandrel"));
    window.setGeometry(140, 90, 700, 500);
    window.show();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&window));
    const QRect before = window.geometry();
    ApplicationHiding hiding;
    hiding.hide();
    EXPECT_FALSE(window.isVisible());
    window.move(900, 400); // where a window manager might place a re-shown window
    hiding.unhide();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), before);
}
