#include "Support/AccessibleElementLocator.h"
#include "Support/Capture/CoordinatorFixture.h"
#include "UI/Companion/WebCompanionWindow.h"
#include "Web/WebCompanionController.h"

#include <QAction>
#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using tandrel::test::waitUntil;

class WebCompanionWindowX11Test : public tandrel::test::CoordinatorFixture
{
};

// A screen reader's "Toggle" on the Pin button turns pinning on and off, as a
// click does: the window follows the button's check state, not only its clicks.
TEST_F(WebCompanionWindowX11Test, ThePinButtonsAccessibleToggleSwitchesPinning)
{
    WebCompanionController controller(coordinator.get());
    WebCompanionWindow window(controller);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));

    for (const bool expected : { true, false }) {
        QProcess *helper = tandrel::test::startAccessibleAction(QCoreApplication::applicationPid(), QString(),
            QStringLiteral("Pin"), QStringLiteral("Toggle"), &window);
        // The action is answered by this thread: keep its event loop running.
        ASSERT_TRUE(waitUntil([&] { return helper->state() == QProcess::NotRunning; }, 30000));
        ASSERT_EQ(helper->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(helper->exitCode(), 0) << helper->readAllStandardError().toStdString();
        EXPECT_TRUE(waitUntil([&] { return controller.isPinningMode() == expected; }, 5000)) << expected;
        EXPECT_EQ(window.pinAction()->isChecked(), expected);
    }

    // A click still works the same way.
    window.pinAction()->trigger();
    EXPECT_TRUE(controller.isPinningMode());
    window.pinAction()->trigger();
    EXPECT_FALSE(controller.isPinningMode());
}

} // namespace
