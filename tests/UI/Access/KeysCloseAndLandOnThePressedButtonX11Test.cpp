#include "Capture/CaptureCoordinator.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TypedKeys.h"
#include "UI/Library/CaptureSection.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"

#include <QAccessible>
#include <QApplication>
#include <QToolButton>
#include <gtest/gtest.h>

#include <ostream>

// Space on a capture button of the sidebar does what the button names (its
// countdown starts) and nothing more: the keys stay on the button pressed,
// out of use while the countdown runs, and a reader hears no other control
// between the countdown's numbers.
namespace {

using namespace tandrel::test;

struct Pressed
{
    const char *what;
    CaptureSectionModel::Action action;
};

void PrintTo(const Pressed &c, std::ostream *out)
{
    *out << c.what;
}

class KeysCloseAndLandOnThePressedButtonX11Test : public ActiveShellTest,
                                                  public ::testing::WithParamInterface<Pressed>
{
};

TEST_P(KeysCloseAndLandOnThePressedButtonX11Test, TheCountdownLeavesTheKeysOnIt)
{
    CaptureSection *section = app.window->findChild<CaptureSection *>();
    ASSERT_NE(section, nullptr);
    QToolButton *pressed = section->button(GetParam().action);
    ASSERT_NE(pressed, nullptr);
    ASSERT_TRUE(waitUntil([&] { return pressed->isVisible() && pressed->isEnabled(); }));
    pressed->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return pressed->hasFocus(); }, 10000));
    AccessibleEventListener focusEvents;
    ASSERT_TRUE(focusEvents.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));

    CaptureCoordinator &coordinator = *app.shell.coordinator();
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    ASSERT_TRUE(waitUntil([&] { return coordinator.isCountingDown() || coordinator.isRecording(); }, 10000));
    const bool countingDown = coordinator.isCountingDown();
    ASSERT_TRUE(focusEvents.heardUpToNow(app.window) || focusEvents.heardUpToNow(app.window));
    QWidget *focus = QApplication::focusWidget();
    QStringList heard;
    for (const AccessibleEvent &event : focusEvents.events()) {
        if (event.detail1 == 1)
            heard << event.role + QStringLiteral(" '") + event.name + QLatin1Char('\'');
    }
    // Done with the countdown before the capture would start.
    coordinator.cancelPendingStart();
    if (coordinator.isRecording())
        coordinator.stop();
    EXPECT_TRUE(waitUntil(
        [&] {
            return !coordinator.isRecording() && !coordinator.isStopping() && !coordinator.isCountingDown();
        },
        120000));

    ASSERT_TRUE(countingDown) << "the capture started before the keys could be looked at";
    EXPECT_EQ(focus, pressed)
        << "the keys went to "
        << (focus ? QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name).toStdString()
                  : std::string("nothing"));
    EXPECT_TRUE(heard.isEmpty()) << "heard: " << heard.join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(CaptureButtons, KeysCloseAndLandOnThePressedButtonX11Test,
    ::testing::Values(Pressed { "Design & Dev", CaptureSectionModel::Action::designReview },
        Pressed { "SOP Creator", CaptureSectionModel::Action::sopCapture }),
    [](const ::testing::TestParamInfo<Pressed> &info) {
        return std::string(info.index == 0 ? "DesignAndDev" : "SOPCreator");
    });

} // namespace
