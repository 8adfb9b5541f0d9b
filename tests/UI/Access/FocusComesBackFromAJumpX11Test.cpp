#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TypedKeys.h"
#include "Support/XServerAnswered.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/InstallHandoffView.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/ReviewDecisionBar.h"
#include "UI/Skills/SkillReviewDetailView.h"

#include "../Skills/QuarantinedReview.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

// A button that takes the person to another part of the screen (Use in
// Install Handoff, which hides the list it stood on) leaves the keys on the
// first control of the part it opened. Qt would move them along the window's
// chain first (to the toolbar) and then onto the page's scroll pane, which a
// screen reader speaks as a bare "Install Skills" with nothing to act on.
namespace {

using namespace tandrel::test;

class FocusComesBackFromAJumpX11Test : public ActiveShellTest
{
};

TEST_F(FocusComesBackFromAJumpX11Test, UseInInstallHandoffLandsOnThePackagePicker)
{
    writeFixtureReview();
    QAction *navigate = app.window->navigateAction(QStringLiteral("Install Skills"));
    ASSERT_NE(navigate, nullptr);
    navigate->trigger();
    InstallTargetsView *screen = app.browser->installTargets();
    SkillReviewDetailView *detail = screen->reviewDetail();
    ASSERT_TRUE(waitUntil([&] { return detail->isVisible() && detail->review().has_value(); }, 20000));
    // Approved with the keys, as a person gets there.
    QPushButton *approve = detail->decisionBar()->approveButton();
    approve->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return approve->hasFocus(); }, 10000));
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    QPushButton *jump = screen->useInInstallHandoffButton();
    ASSERT_TRUE(waitUntil([&] { return jump->isVisible() && jump->isEnabled(); }, 10000));
    jump->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return jump->hasFocus() && waitForXServer(); }, 10000));

    AccessibleEventListener focusEvents;
    ASSERT_TRUE(focusEvents.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    auto *handoff = screen->findChild<InstallHandoffView *>();
    ASSERT_NE(handoff, nullptr);
    ASSERT_TRUE(
        waitUntil([&] { return handoff->isVisible() && waitForXServer() && deliverPostedEvents(); }, 10000));
    ASSERT_TRUE(focusEvents.heardUpToNow(app.window) || focusEvents.heardUpToNow(app.window));

    QStringList heard;
    for (const AccessibleEvent &event : focusEvents.events()) {
        if (event.detail1 == 1)
            heard << event.role + QStringLiteral(" \"") + event.name + QLatin1Char('"');
    }
    QWidget *focus = QApplication::focusWidget();
    EXPECT_EQ(focus, handoff->packagePicker()) << heard.join('\n').toStdString();
    // One focus event, for the picker: none for a control on the way.
    ASSERT_EQ(heard.size(), 1) << heard.join('\n').toStdString() << focusEvents.describe().toStdString();
    EXPECT_TRUE(heard.first().startsWith(QStringLiteral("combo box"))) << heard.first().toStdString();
}

} // namespace
